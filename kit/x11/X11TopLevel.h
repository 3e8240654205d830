// What every top-level window of ours tells the window manager: its title (also as UTF-8), one
// size (fixed unless allowAspectResizing widens it), optionally where it should sit, and that its close button sends a message instead of
// killing the connection.
#pragma once

typedef struct _XDisplay Display;

struct X11Position {
  int x = 0, y = 0;
};

// Returns the WM_DELETE_WINDOW atom the close button's message carries.
unsigned long prepareTopLevelWindow(Display* display, unsigned long window, const char* title, int width, int height,
                                    const X11Position* position = nullptr);

// Lets the window manager resize the window between the two sizes, keeping the aspect ratio of
// the smaller one; the other hints stay as they are.
void allowAspectResizing(Display* display, unsigned long window, int minWidth, int minHeight, int maxWidth,
                         int maxHeight);
