#include "gui/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "base/embedded.h"
#include "base/product.h"
#include "base/site.h"
#include "gui/main_window.h"
#include "gui/toolkit.h"
#include "platform/process.h"

namespace zel {
namespace {

const ImVec2 kLogoMin(180.0f, 56.0f);
constexpr float kLogMinHeight = 140.0f;
constexpr float kFormLabelWidth = 120.0f;
// Frame rate while the progress bar animates; otherwise the loop sleeps until an event.
constexpr double kAnimationPeriod = 1.0 / 20.0;
// Frames drawn after an event so ImGui settles hover and popup states before sleeping.
constexpr int kSettleFrames = 3;

// Set by the input callbacks: something happened that needs fresh frames.
bool gInputSeen = false;

void markInput(GLFWwindow*) { gInputSeen = true; }

void installWakeCallbacks(GLFWwindow* win) {
  // Installed before the ImGui backend, which chains to them.
  glfwSetCursorPosCallback(win, [](GLFWwindow* w, double, double) { markInput(w); });
  glfwSetMouseButtonCallback(win, [](GLFWwindow* w, int, int, int) { markInput(w); });
  glfwSetScrollCallback(win, [](GLFWwindow* w, double, double) { markInput(w); });
  glfwSetKeyCallback(win, [](GLFWwindow* w, int, int, int, int) { markInput(w); });
  glfwSetCharCallback(win, [](GLFWwindow* w, unsigned) { markInput(w); });
  glfwSetWindowFocusCallback(win, [](GLFWwindow* w, int) { markInput(w); });
  glfwSetCursorEnterCallback(win, [](GLFWwindow* w, int) { markInput(w); });
  glfwSetWindowRefreshCallback(win, markInput);
  glfwSetWindowSizeCallback(win, [](GLFWwindow* w, int, int) { markInput(w); });
}

std::string_view embedded(std::string_view name) {
  for (const EmbeddedFile& f : embeddedGUIFiles())
    if (f.name == name) return f.data;
  return {};
}

void drawHeader(mainWindow& w, const guiFonts& fonts, const texture& logo) {
  float textHeight = 3.0f * ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().ItemSpacing.y;
  float h = std::max(kLogoMin.y, textHeight);
  ImVec2 area = fitKeepingAspect(static_cast<float>(logo.W), static_cast<float>(logo.H),
                                 ImVec2(kLogoMin.x, h), kLogoMin);
  drawImageFit(logo, ImVec2(std::max(area.x, kLogoMin.x), h), kLogoMin);
  ImGui::SameLine(0.0f, kPadding * 1.5f);
  ImGui::BeginGroup();
  float pad = (h - textHeight) / 2.0f;
  if (pad > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
  drawLabel(w.Org, fonts);
  drawLabel(w.Product, fonts);
  drawLabel(w.Credit, fonts);
  ImGui::EndGroup();
}

void drawControls(mainWindow& w, const guiFonts& fonts) {
  if (!w.ControlsVisible) return;
  float fieldWidth = ImGui::GetContentRegionAvail().x - kFormLabelWidth;
  auto rowLabel = [&](const char* text, bool top) {
    if (!top) ImGui::AlignTextToFramePadding();
    ImGui::PushFont(fonts.Bold);
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
    ImGui::SameLine(kFormLabelWidth + ImGui::GetStyle().WindowPadding.x);
  };
  rowLabel("Fachbereich", false);
  drawSelect(w.Department, "##fachbereich", fieldWidth);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetStyle().FramePadding.y);
  rowLabel("Beschreibung", false);
  drawEntry(w.Description, "##beschreibung", fieldWidth);
  drawButton(w.Start, fonts, ImVec2(0, 0));
}

// Returns true when one more frame is needed to finish what this one started.
bool drawFrame(mainWindow& w, const guiFonts& fonts, const texture& logo) {
  bool again = false;
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  // Top: header, separator, status, controls, progress bar, grid area.
  drawHeader(w, fonts, logo);
  ImGui::Separator();
  drawLabel(w.Status, fonts);
  drawControls(w, fonts);
  if (w.Progress.Visible) drawProgress(w.Progress, ImGui::GetContentRegionAvail().x, ImGui::GetTime());
  if (w.GridAreaVisible) {
    if (w.Grid)
      drawSummaryGrid(*w.Grid, fonts);
    else
      drawLabel(w.GridPlaceholder, fonts);
  }

  // Bottom: end button and footer; the log area takes all the space between.
  const ImGuiStyle& st = ImGui::GetStyle();
  float bottom = ImGui::GetTextLineHeight() + st.ItemSpacing.y;
  if (w.End.Visible) bottom += ImGui::GetFrameHeight() + st.ItemSpacing.y;
  float logHeight = std::max(kLogMinHeight, ImGui::GetContentRegionAvail().y - bottom);
  ImGui::BeginChild("##log", ImVec2(ImGui::GetContentRegionAvail().x, logHeight), true);
  drawLabel(w.Log, fonts);
  if (w.ScrollLogToBottom) {
    // The scroll is applied at the next frame's Begin, against this frame's content height.
    ImGui::SetScrollHereY(1.0f);
    w.ScrollLogToBottom = false;
    again = true;
  }
  ImGui::EndChild();
  drawButton(w.End, fonts, ImVec2(ImGui::GetContentRegionAvail().x, 0));
  drawLabel(w.Footer, fonts);
  ImGui::End();
  return again;
}

// Ends the process after the window closed while the run task still works: the task may
// be inside a probe or the portal post and must not be joined; whatever it had not sent
// is abandoned. The tool a probe is running ends with the process. Output written so far is
// flushed first.
[[noreturn]] void exitAbandoningRun() {
  endRunningChildren();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

void runGUI() {
  if (!glfwInit()) {
    std::fputs("Fehler: Fenster kann nicht geöffnet werden (keine Anzeige).\n", stderr);
    std::exit(1);
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  std::string appID(site::appID());
  glfwWindowHintString(GLFW_X11_CLASS_NAME, appID.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, appID.c_str());
  std::string title(kProductLine);
  GLFWwindow* win = glfwCreateWindow(kInitialContent.W, kInitialContent.H, title.c_str(), nullptr, nullptr);
  if (!win) {
    std::fputs("Fehler: Fenster kann nicht geöffnet werden (OpenGL 3).\n", stderr);
    glfwTerminate();
    std::exit(1);
  }
  if (const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor()))
    glfwSetWindowPos(win, std::max(0, (mode->width - kInitialContent.W) / 2),
                     std::max(0, (mode->height - kInitialContent.H) / 2));
  glfwMakeContextCurrent(win);
  glfwSwapInterval(1);

  std::optional<rgbaImage> logoImg = decodePNG(embedded("zel-logo.png"));
  if (logoImg) {
    rgbaImage icon = squareIcon(*logoImg, 64);
    GLFWimage gi{icon.W, icon.H, icon.Pixels.data()};
    glfwSetWindowIcon(win, 1, &gi);
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  applyTheme();
  guiFonts fonts;
  loadFonts(fonts);
  installWakeCallbacks(win);
  ImGui_ImplGlfw_InitForOpenGL(win, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  texture logo = logoImg ? uploadTexture(*logoImg) : texture{};
  logoImg.reset();

  auto w = std::make_shared<mainWindow>();
  w->App.Wake = [] { glfwPostEmptyEvent(); };
  w->Run = runMeasurement;
  w->ContentSize = [win] {
    contentSize s;
    glfwGetWindowSize(win, &s.W, &s.H);
    return s;
  };
  w->Resize = [win](contentSize s) { glfwSetWindowSize(win, s.W, s.H); };
  initMainWindow(w);
  glfwShowWindow(win);

  int settle = kSettleFrames;
  // Each pass waits for something to change, then draws; drawing a frame without a reason
  // would cost a core with software OpenGL.
  while (!glfwWindowShouldClose(win) && !w->App.QuitRequested) {
    bool animating = w->Progress.Visible && w->Progress.Animating;
    if (settle > 0)
      glfwPollEvents();
    else if (animating)
      glfwWaitEventsTimeout(kAnimationPeriod);
    else
      glfwWaitEvents();
    // A posted change needs one frame; input needs a few so hover and popups settle.
    if (drainUI(w->App) > 0) settle = std::max(settle, 1);
    if (gInputSeen) settle = kSettleFrames;
    gInputSeen = false;
    if (w->App.QuitRequested || glfwWindowShouldClose(win)) break;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    bool again = drawFrame(*w, fonts, logo);
    ImGui::Render();
    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(win, &fbw, &fbh);
    glViewport(0, 0, fbw, fbh);
    ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(win);
    if (settle > 0) --settle;
    if (again) settle = std::max(settle, 1);
  }

  glfwHideWindow(win);
  // After the countdown's quit the run task is returning and is joined; after the window
  // was closed it may be anywhere inside the run.
  if (w->RunStarted && !w->RunFinished && !w->App.QuitRequested) exitAbandoningRun();
  if (w->RunThread.joinable()) w->RunThread.join();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(win);
  glfwTerminate();
}

}  // namespace zel
