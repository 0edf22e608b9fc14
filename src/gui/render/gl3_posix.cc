// OpenGL 3 through ImGui's OpenGL 3 back end: the renderer of every display with a graphics
// driver.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "gui/render/renderer.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace zel {
namespace {

// The back end's shaders and buffers exist (they are made with the first font texture).
bool gDeviceReady = false;

GLFWwindow* create(int w, int h, std::string* why) {
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* win = glfwCreateWindow(w, h, "", nullptr, nullptr);
  if (!win) {
    *why = "kein OpenGL 3";
    return nullptr;
  }
  glfwMakeContextCurrent(win);
  glfwSwapInterval(1);
  return win;
}

bool init(GLFWwindow* win) {
  ImGui_ImplGlfw_InitForOpenGL(win, true);
  return ImGui_ImplOpenGL3_Init("#version 130");
}

frameShown present(GLFWwindow* win, ImVec4 clear) {
  int fbw = 0, fbh = 0;
  glfwGetFramebufferSize(win, &fbw, &fbh);
  glViewport(0, 0, fbw, fbh);
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(win);
  return frameShown::Shown;
}

// The back end makes its shaders together with the font texture, on the first NewFrame that
// finds no shader; the font texture it makes there comes from an atlas built once more, since
// the atlas's pixels are freed after each upload. So the first load makes the shaders here,
// with the atlas just built, and later loads replace only the texture.
bool reloadFonts() {
  if (!gDeviceReady) return gDeviceReady = ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  return ImGui_ImplOpenGL3_CreateFontsTexture();
}

texture upload(const rgbaImage& img) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img.W, img.H, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               img.Pixels.data());
  texture t;
  t.Id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id));
  t.W = img.W;
  t.H = img.H;
  return t;
}

void shutdown() {
  ImGui_ImplOpenGL3_Shutdown();
  gDeviceReady = false;
  ImGui_ImplGlfw_Shutdown();
}

}  // namespace

renderer openGL3Renderer() {
  renderer r;
  r.Name = "OpenGL 3";
  r.Create = create;
  r.Init = init;
  r.NewFrame = ImGui_ImplOpenGL3_NewFrame;
  r.Present = present;
  r.ReloadFonts = reloadFonts;
  r.Upload = upload;
  r.Shutdown = shutdown;
  return r;
}

}  // namespace zel
