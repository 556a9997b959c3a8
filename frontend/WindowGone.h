// A window taken away by the window system: under X11 a client such as
// "xdotool windowclose" may destroy the program's window outright, with no
// close request first. Qt then keeps running with no window to show.
#pragma once

#include <functional>

class QWidget;

// Calls gone (once) when the X window of window is destroyed from outside.
// Does nothing on other platforms.
void WatchWindowDestruction(QWidget* window, std::function<void()> gone);
