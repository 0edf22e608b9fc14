// The window front end: runs the event loop on the calling (first) thread until it quits.
#pragma once

namespace zel {

void runGUI();

}  // namespace zel
