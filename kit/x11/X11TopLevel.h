// What every top-level window of ours tells the window manager: its title (also as UTF-8), one
// fixed size, optionally where it should sit, and that its close button sends a message instead of
// killing the connection.
#pragma once

typedef struct _XDisplay Display;

struct X11Position {
  int x = 0, y = 0;
};

// Returns the WM_DELETE_WINDOW atom the close button's message carries.
unsigned long prepareTopLevelWindow(Display* display, unsigned long window, const char* title, int width, int height,
                                    const X11Position* position = nullptr);
