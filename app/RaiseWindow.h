// Brings the window of the program already running forward (the single-instance rule).
#pragma once

typedef struct _XDisplay Display;

// True when a top-level window with that title was found and asked to become active.
bool raiseWindowTitled(const char* title);
// The top-level window with that exact title (searched below window managers' frames), or 0.
unsigned long findWindowTitled(Display* display, const char* title);
