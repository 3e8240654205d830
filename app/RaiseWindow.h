// Brings the window of the program already running forward (the single-instance rule).
#pragma once

// True when a top-level window with that title was found and asked to become active.
bool raiseWindowTitled(const char* title);
