// Fixed-function OpenGL through ImGui's OpenGL 2 back end, for displays that offer OpenGL 2.1
// or only 1.1 (software rendering, remote and virtual displays without 3D acceleration).
// OpenGL 1.1 takes textures only with power-of-two sides (OpenGL 2.0 and
// ARB_texture_non_power_of_two lift that) and no larger than GL_MAX_TEXTURE_SIZE, and has no
// mipmap generation: every texture made here keeps to that. The font atlas already does:
// ImGui makes its sides powers of two.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>

#include "gui/render/renderer.h"

namespace zel {
namespace {

// What this context's textures may be; set when the window is made.
bool gAnySize = false;
int gMaxSide = 64;  // the least that OpenGL 1.1 promises

GLFWwindow* create(int w, int h, std::string* why) {
  // Version 1.0 asks for any context the display has, whatever its version.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* win = glfwCreateWindow(w, h, "", nullptr, nullptr);
  if (!win) {
    *why = "kein OpenGL";
    return nullptr;
  }
  glfwMakeContextCurrent(win);
  glfwSwapInterval(1);
  gAnySize = glfwGetWindowAttrib(win, GLFW_CONTEXT_VERSION_MAJOR) >= 2 ||
             glfwExtensionSupported("GL_ARB_texture_non_power_of_two");
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (maxSide > gMaxSide) gMaxSide = maxSide;
  return win;
}

bool init(GLFWwindow* win) {
  ImGui_ImplGlfw_InitForOpenGL(win, true);
  return ImGui_ImplOpenGL2_Init();
}

frameShown present(GLFWwindow* win, ImVec4 clear) {
  int fbw = 0, fbh = 0;
  glfwGetFramebufferSize(win, &fbw, &fbh);
  glViewport(0, 0, fbw, fbh);
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(win);
  return frameShown::Shown;
}

bool reloadFonts() {
  ImGui_ImplOpenGL2_DestroyFontsTexture();
  return ImGui_ImplOpenGL2_CreateFontsTexture();
}

texture upload(const rgbaImage& img) {
  textureImage fit = fitForTexture(img, gAnySize, gMaxSide);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GL_CLAMP (not GL_CLAMP_TO_EDGE, which came with 1.2).
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fit.Image.W, fit.Image.H, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               fit.Image.Pixels.data());
  texture t;
  t.Id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id));
  t.W = img.W;
  t.H = img.H;
  t.U = fit.U;
  t.V = fit.V;
  return t;
}

void shutdown() {
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplGlfw_Shutdown();
}

}  // namespace

renderer fixedGLRenderer() {
  renderer r;
  r.Name = "OpenGL 1.1";
  r.Create = create;
  r.Init = init;
  r.NewFrame = ImGui_ImplOpenGL2_NewFrame;
  r.Present = present;
  r.ReloadFonts = reloadFonts;
  r.Upload = upload;
  r.Shutdown = shutdown;
  return r;
}

}  // namespace zel
