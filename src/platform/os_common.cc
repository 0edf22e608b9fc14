#include "platform/os.h"

namespace zel {

// A switch is on only for the exact text "1": no blanks, no "yes" or "true".
bool envSwitch(const std::string& name) { return getEnv(name) == "1"; }

}  // namespace zel
