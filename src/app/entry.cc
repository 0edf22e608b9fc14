#include "app/entry.h"

#include "app/console.h"
#include "platform/console.h"
#include "platform/os.h"

namespace zel {

int runEntry(const std::function<void()>& gui) {
  if (envSwitch("ZEL_IPERF_CLI")) {
    attachConsole();
    return runCLI();
  }
  gui();
  return 0;
}

}  // namespace zel
