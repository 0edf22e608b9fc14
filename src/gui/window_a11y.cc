#include "gui/window_a11y.h"

#include <GLFW/glfw3.h>

#include "gui/main_view.h"

namespace zel {

void startA11y(a11yLink& link, GLFWwindow* win, const std::shared_ptr<mainWindow>& w) {
  // Readers call from threads of their own; the request is only queued there. The window
  // record outlives the adapter (stopA11y comes first), the shared pointer keeps it anyway.
  a11yPost post = [w](a11yRequest r) {
    postToUI(w->App, [w, r = std::move(r)] { applyA11yRequest(*w, r); });
  };
  link.Adapter = startA11yAdapter(win, std::move(post));
}

void publishFrame(a11yLink& link, GLFWwindow* win, const mainWindow& w, a11yLayout& layout) {
  if (!link.Adapter) return;
  int x = 0, y = 0;
  glfwGetWindowPos(win, &x, &y);  // the client area's origin on the screen
  offsetLayout(layout, static_cast<float>(x), static_cast<float>(y));
  a11yTree tree = buildA11yTree(w, layout);
  // Frames drawn for hover or animation mostly change nothing a reader sees.
  if (tree.Focus == link.Last.Focus && tree.Nodes == link.Last.Nodes) return;
  std::vector<a11yEvent> events = diffA11yTrees(link.Last, tree);
  link.Last = tree;
  publishA11y(link.Adapter, std::make_shared<const a11yTree>(std::move(tree)), events);
}

void stopA11y(a11yLink& link) {
  stopA11yAdapter(link.Adapter);
  link.Adapter = nullptr;
}

}  // namespace zel
