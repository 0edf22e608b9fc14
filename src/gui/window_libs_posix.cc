// Loading the window's libraries when the window opens (the delay-loading a Windows linker
// offers, done by hand).
//
// The executable carries a stub for each function the program calls in those libraries: the
// stub jumps through a slot of its own. Every slot starts at a path that loads all libraries,
// fills all slots and then makes the original call, so a caller never sees the difference.
// loadWindowLibs() does the same loading up front, so that the window can report a missing
// library instead of ending the process.
//
// The drawing libraries are loaded when the window opens; the accessibility libraries (ATK,
// its bridge and GLib) with them only when the session offers an accessibility bus, since the
// bridge has nothing to talk to otherwise (about 8 ms and 3 MB at each start). A call into a
// library that is not loaded yet loads the libraries of its group.
//
// The list below is every such function. Calling one that is not listed fails at link time
// ("undefined reference"), since none of these libraries is on the link line: add it here,
// under its library.
#include "gui/window_libs.h"

#include "gui/a11y/atk/bus_posix.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace zel {
namespace {

// The drawing libraries first, then the accessibility libraries (from Atk on).
enum windowLib { Glfw, OpenGL, Stb, Atk, AtkBridge, Gio, GObject, GLib, WindowLibCount };

// The sonames of Debian's packages the program is built against, in the order they are
// loaded. dlopen searches as the loader does for a linked library (no folder of ours).
constexpr const char* kWindowLibs[WindowLibCount] = {
    "libglfw.so.3",          "libOpenGL.so.0",  "libstb.so.0",         "libatk-1.0.so.0",
    "libatk-bridge-2.0.so.0", "libgio-2.0.so.0", "libgobject-2.0.so.0", "libglib-2.0.so.0",
};

// clang-format off
#define ZEL_WINDOW_FUNCTIONS(X) \
  X(Glfw, glfwCreateStandardCursor) \
  X(Glfw, glfwCreateWindow) \
  X(Glfw, glfwDestroyCursor) \
  X(Glfw, glfwDestroyWindow) \
  X(Glfw, glfwExtensionSupported) \
  X(Glfw, glfwGetClipboardString) \
  X(Glfw, glfwGetCursorPos) \
  X(Glfw, glfwGetFramebufferSize) \
  X(Glfw, glfwGetInputMode) \
  X(Glfw, glfwGetJoystickAxes) \
  X(Glfw, glfwGetJoystickButtons) \
  X(Glfw, glfwGetKey) \
  X(Glfw, glfwGetKeyName) \
  X(Glfw, glfwGetMonitorContentScale) \
  X(Glfw, glfwGetMonitorPos) \
  X(Glfw, glfwGetMonitorWorkarea) \
  X(Glfw, glfwGetMonitors) \
  X(Glfw, glfwGetMouseButton) \
  X(Glfw, glfwGetPrimaryMonitor) \
  X(Glfw, glfwGetTime) \
  X(Glfw, glfwGetVideoMode) \
  X(Glfw, glfwGetWindowAttrib) \
  X(Glfw, glfwGetWindowContentScale) \
  X(Glfw, glfwGetWindowFrameSize) \
  X(Glfw, glfwGetWindowPos) \
  X(Glfw, glfwGetWindowSize) \
  X(Glfw, glfwHideWindow) \
  X(Glfw, glfwInit) \
  X(Glfw, glfwMakeContextCurrent) \
  X(Glfw, glfwPollEvents) \
  X(Glfw, glfwPostEmptyEvent) \
  X(Glfw, glfwSetCharCallback) \
  X(Glfw, glfwSetClipboardString) \
  X(Glfw, glfwSetCursor) \
  X(Glfw, glfwSetCursorEnterCallback) \
  X(Glfw, glfwSetCursorPos) \
  X(Glfw, glfwSetCursorPosCallback) \
  X(Glfw, glfwSetErrorCallback) \
  X(Glfw, glfwSetInputMode) \
  X(Glfw, glfwSetKeyCallback) \
  X(Glfw, glfwSetMonitorCallback) \
  X(Glfw, glfwSetMouseButtonCallback) \
  X(Glfw, glfwSetScrollCallback) \
  X(Glfw, glfwSetWindowContentScaleCallback) \
  X(Glfw, glfwSetWindowFocusCallback) \
  X(Glfw, glfwSetWindowIcon) \
  X(Glfw, glfwSetWindowIconifyCallback) \
  X(Glfw, glfwSetWindowMaximizeCallback) \
  X(Glfw, glfwSetWindowPos) \
  X(Glfw, glfwSetWindowPosCallback) \
  X(Glfw, glfwSetWindowRefreshCallback) \
  X(Glfw, glfwSetWindowSize) \
  X(Glfw, glfwSetWindowSizeCallback) \
  X(Glfw, glfwSetWindowSizeLimits) \
  X(Glfw, glfwSetWindowTitle) \
  X(Glfw, glfwShowWindow) \
  X(Glfw, glfwSwapBuffers) \
  X(Glfw, glfwSwapInterval) \
  X(Glfw, glfwTerminate) \
  X(Glfw, glfwWaitEvents) \
  X(Glfw, glfwWaitEventsTimeout) \
  X(Glfw, glfwWindowHint) \
  X(Glfw, glfwWindowHintString) \
  X(Glfw, glfwWindowShouldClose) \
  X(OpenGL, glBindTexture) \
  X(OpenGL, glBlendFunc) \
  X(OpenGL, glClear) \
  X(OpenGL, glClearColor) \
  X(OpenGL, glColorPointer) \
  X(OpenGL, glDeleteTextures) \
  X(OpenGL, glDisable) \
  X(OpenGL, glDisableClientState) \
  X(OpenGL, glDrawElements) \
  X(OpenGL, glEnable) \
  X(OpenGL, glEnableClientState) \
  X(OpenGL, glGenTextures) \
  X(OpenGL, glGetIntegerv) \
  X(OpenGL, glGetTexEnviv) \
  X(OpenGL, glLoadIdentity) \
  X(OpenGL, glMatrixMode) \
  X(OpenGL, glOrtho) \
  X(OpenGL, glPixelStorei) \
  X(OpenGL, glPolygonMode) \
  X(OpenGL, glPopAttrib) \
  X(OpenGL, glPopMatrix) \
  X(OpenGL, glPushAttrib) \
  X(OpenGL, glPushMatrix) \
  X(OpenGL, glScissor) \
  X(OpenGL, glShadeModel) \
  X(OpenGL, glTexCoordPointer) \
  X(OpenGL, glTexEnvi) \
  X(OpenGL, glTexImage2D) \
  X(OpenGL, glTexParameteri) \
  X(OpenGL, glVertexPointer) \
  X(OpenGL, glViewport) \
  X(Atk, atk_action_get_type) \
  X(Atk, atk_component_get_extents) \
  X(Atk, atk_component_get_type) \
  X(Atk, atk_editable_text_get_type) \
  X(Atk, atk_object_get_type) \
  X(Atk, atk_object_notify_state_change) \
  X(Atk, atk_relation_set_add_relation_by_type) \
  X(Atk, atk_relation_set_new) \
  X(Atk, atk_selection_get_type) \
  X(Atk, atk_state_set_add_state) \
  X(Atk, atk_state_set_new) \
  X(Atk, atk_table_cell_get_type) \
  X(Atk, atk_table_get_type) \
  X(Atk, atk_text_get_type) \
  X(Atk, atk_util_get_type) \
  X(Atk, atk_window_get_type) \
  X(AtkBridge, atk_bridge_adaptor_cleanup) \
  X(AtkBridge, atk_bridge_adaptor_init) \
  X(Gio, g_cancellable_cancel) \
  X(Gio, g_cancellable_new) \
  X(Gio, g_dbus_connection_call_sync) \
  X(Gio, g_dbus_connection_close_sync) \
  X(Gio, g_dbus_connection_new_for_address_sync) \
  X(GObject, g_object_new) \
  X(GObject, g_object_notify) \
  X(GObject, g_object_ref) \
  X(GObject, g_object_unref) \
  X(GObject, g_signal_emit_by_name) \
  X(GObject, g_type_add_interface_static) \
  X(GObject, g_type_check_class_cast) \
  X(GObject, g_type_check_instance_cast) \
  X(GObject, g_type_class_ref) \
  X(GObject, g_type_class_unref) \
  X(GObject, g_type_register_static) \
  X(GLib, g_clear_error) \
  X(GLib, g_free) \
  X(GLib, g_idle_source_new) \
  X(GLib, g_main_context_acquire) \
  X(GLib, g_main_context_default) \
  X(GLib, g_main_context_iteration) \
  X(GLib, g_main_context_ref) \
  X(GLib, g_main_context_release) \
  X(GLib, g_main_context_unref) \
  X(GLib, g_main_context_wakeup) \
  X(GLib, g_malloc) \
  X(GLib, g_ptr_array_add) \
  X(GLib, g_ptr_array_new_with_free_func) \
  X(GLib, g_slist_prepend) \
  X(GLib, g_source_attach) \
  X(GLib, g_source_set_callback) \
  X(GLib, g_source_set_priority) \
  X(GLib, g_source_unref) \
  X(GLib, g_strdup) \
  X(GLib, g_strndup) \
  X(GLib, g_unichar_isspace) \
  X(GLib, g_utf8_find_next_char) \
  X(GLib, g_utf8_make_valid) \
  X(GLib, g_utf8_strlen) \
  X(GLib, g_utf8_to_ucs4_fast) \
  X(GLib, g_utf8_validate) \
  X(GLib, g_variant_type_checked_) \
  X(GLib, g_variant_unref) \
  X(Stb, stbi_image_free) \
  X(Stb, stbi_load_from_memory) \
  X(Stb, stbir_resize_uint8) \
  X(Stb, stbrp_pack_rects) \
  X(Stb, stbtt_FindGlyphIndex) \
  X(Stb, stbtt_GetFontOffsetForIndex) \
  X(Stb, stbtt_GetFontVMetrics) \
  X(Stb, stbtt_GetGlyphBitmapBoxSubpixel) \
  X(Stb, stbtt_GetPackedQuad) \
  X(Stb, stbtt_InitFont) \
  X(Stb, stbtt_PackBegin) \
  X(Stb, stbtt_PackEnd) \
  X(Stb, stbtt_PackFontRangesRenderIntoRects) \
  X(Stb, stbtt_ScaleForMappingEmToPixels) \
  X(Stb, stbtt_ScaleForPixelHeight)

// clang-format on

}  // namespace
}  // namespace zel

// The slots and stubs are made by the assembler, one macro use per function (x86-64, System V
// calling convention; the build has no other Linux target):
// - `<f>` is the function itself, hidden, so it never enters the dynamic symbol table: a
//   library's own calls to `<f>` must bind to the library, not to this stub.
// - `zel_wl_slot_<f>` holds where `<f>` goes, first `zel_wl_lazy_<f>`.
// - `zel_wl_lazy_<f>` hands the slot's address to zel_wl_first_call in r11, a register no
//   call passes arguments in.
// zel_wl_first_call keeps every register a call may pass arguments in (rdi, rsi, rdx, rcx, r8,
// r9, xmm0–xmm7, and al for a variadic call's count), loads the libraries of the slot's
// group, puts the registers back and jumps to the filled slot, with the caller's return
// address still on the stack.
asm(R"(
  .macro zel_wl_stub name
  .pushsection .data.rel.local,"aw",@progbits
  .balign 8
  .globl zel_wl_slot_\name
  .hidden zel_wl_slot_\name
  .type zel_wl_slot_\name, @object
  .size zel_wl_slot_\name, 8
zel_wl_slot_\name:
  .quad zel_wl_lazy_\name
  .popsection
  .pushsection .text.zel_window_libs,"ax",@progbits
  .balign 16
  .globl \name
  .hidden \name
  .type \name, @function
\name:
  endbr64
  jmp *zel_wl_slot_\name(%rip)
  .size \name, . - \name
zel_wl_lazy_\name:
  endbr64
  leaq zel_wl_slot_\name(%rip), %r11
  jmp zel_wl_first_call
  .popsection
  .endm

  .pushsection .text.zel_window_libs,"ax",@progbits
  .balign 16
  .type zel_wl_first_call, @function
zel_wl_first_call:
  pushq %rbp
  movq %rsp, %rbp
  subq $192, %rsp
  movq %rdi, 0(%rsp)
  movq %rsi, 8(%rsp)
  movq %rdx, 16(%rsp)
  movq %rcx, 24(%rsp)
  movq %r8, 32(%rsp)
  movq %r9, 40(%rsp)
  movq %rax, 48(%rsp)
  movq %r11, 56(%rsp)
  movdqa %xmm0, 64(%rsp)
  movdqa %xmm1, 80(%rsp)
  movdqa %xmm2, 96(%rsp)
  movdqa %xmm3, 112(%rsp)
  movdqa %xmm4, 128(%rsp)
  movdqa %xmm5, 144(%rsp)
  movdqa %xmm6, 160(%rsp)
  movdqa %xmm7, 176(%rsp)
  movq %r11, %rdi
  call zel_wl_load_or_end
  movq 0(%rsp), %rdi
  movq 8(%rsp), %rsi
  movq 16(%rsp), %rdx
  movq 24(%rsp), %rcx
  movq 32(%rsp), %r8
  movq 40(%rsp), %r9
  movq 48(%rsp), %rax
  movq 56(%rsp), %r11
  movdqa 64(%rsp), %xmm0
  movdqa 80(%rsp), %xmm1
  movdqa 96(%rsp), %xmm2
  movdqa 112(%rsp), %xmm3
  movdqa 128(%rsp), %xmm4
  movdqa 144(%rsp), %xmm5
  movdqa 160(%rsp), %xmm6
  movdqa 176(%rsp), %xmm7
  leave
  jmp *(%r11)
  .size zel_wl_first_call, . - zel_wl_first_call
  .popsection
)"
#define ZEL_WL_STUB(lib, fn) "zel_wl_stub " #fn "\n"
    ZEL_WINDOW_FUNCTIONS(ZEL_WL_STUB)
#undef ZEL_WL_STUB
);

#define ZEL_WL_SLOT(lib, fn) extern "C" __attribute__((visibility("hidden"))) void* zel_wl_slot_##fn;
ZEL_WINDOW_FUNCTIONS(ZEL_WL_SLOT)
#undef ZEL_WL_SLOT

namespace zel {
namespace {

struct windowFunction {
  windowLib Lib;
  const char* Name;
  void** Slot;
};

const windowFunction kWindowFunctions[] = {
#define ZEL_WL_ENTRY(lib, fn) {lib, #fn, &zel_wl_slot_##fn},
    ZEL_WINDOW_FUNCTIONS(ZEL_WL_ENTRY)
#undef ZEL_WL_ENTRY
};

// Loads the libraries from `first` up to `end` and fills the slots of their functions.
std::string loadLibs(int first, int end) {
  void* handles[WindowLibCount] = {};
  for (int i = first; i < end; ++i) {
    // Global, as a linked library would be: GLFW loads libGL and the X extensions itself, and
    // the bridge's modules expect GLib's symbols in the process.
    handles[i] = dlopen(kWindowLibs[i], RTLD_LAZY | RTLD_GLOBAL);
    if (!handles[i]) {
      const char* why = dlerror();
      return why ? why : kWindowLibs[i];
    }
  }
  // Every address first, then the slots: with one function missing, no slot is filled.
  void* found[std::size(kWindowFunctions)] = {};
  for (size_t i = 0; i < std::size(kWindowFunctions); ++i) {
    const windowFunction& f = kWindowFunctions[i];
    if (f.Lib < first || f.Lib >= end) continue;
    dlerror();
    found[i] = dlsym(handles[f.Lib], f.Name);
    if (!found[i]) {
      const char* why = dlerror();
      return why ? why : std::string(kWindowLibs[f.Lib]) + ": " + f.Name;
    }
  }
  // A stub may read its slot on another thread while it is filled; the slot then holds
  // either the loading path (which waits for this load) or the final address.
  for (size_t i = 0; i < std::size(kWindowFunctions); ++i)
    if (found[i]) __atomic_store_n(kWindowFunctions[i].Slot, found[i], __ATOMIC_RELEASE);
  return {};
}

// Each group once per process.
const std::string& drawingLibs() {
  static const std::string why = loadLibs(Glfw, Atk);
  return why;
}
const std::string& accessibilityLibs() {
  static const std::string why = loadLibs(Atk, WindowLibCount);
  return why;
}

}  // namespace

std::string loadWindowLibs() {
  static const std::string why = [] {
    if (const std::string& w = drawingLibs(); !w.empty()) return w;
    return accessibilityBusOffered() ? accessibilityLibs() : std::string();
  }();
  return why;
}

}  // namespace zel

// The stubs' first call, with the slot of the function called. The window loads the libraries
// itself before it calls into them, so reaching a failure here is a program that calls the
// window's code without a window.
extern "C" __attribute__((visibility("hidden"), used)) void zel_wl_load_or_end(void** slot) {
  bool accessibility = false;
  for (const zel::windowFunction& f : zel::kWindowFunctions)
    if (f.Slot == slot) accessibility = f.Lib >= zel::Atk;
  const std::string& why = accessibility ? zel::accessibilityLibs() : zel::drawingLibs();
  if (why.empty()) return;
  std::fprintf(stderr, "window library missing: %s\n", why.c_str());
  std::abort();
}
