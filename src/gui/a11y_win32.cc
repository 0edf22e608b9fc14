// Windows: the window's accessibility tree for UI Automation and MSAA, answered from WM_GETOBJECT.
#include "gui/a11y_adapter.h"

namespace zel {

struct a11yAdapter {};

a11yAdapter* startA11yAdapter(GLFWwindow*, a11yPost) { return nullptr; }
void publishA11y(a11yAdapter*, a11ySnapshot, const std::vector<a11yEvent>&) {}
void stopA11yAdapter(a11yAdapter* a) { delete a; }

}  // namespace zel
