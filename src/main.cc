// Process entry: console mode when ZEL_IPERF_CLI is exactly "1", otherwise the window.
#include "app/entry.h"
#include "gui/window.h"

int main() { return zel::runEntry(zel::runGUI); }
