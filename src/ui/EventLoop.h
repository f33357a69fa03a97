// Ending the program's event loop from the controller.
#pragma once

namespace korvel {

// Ends the running event loop with exitCode. Outside any event loop (a one-shot mode that
// finished during start-up) exit() would not end anything yet but make every later loop, even a
// message box's, return at once, so nothing is done: the program sees the controller's
// Terminated() instead.
void QuitRunningEventLoop(int exitCode);

}  // namespace korvel
