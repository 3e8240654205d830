// Test helper: what an X server shows of a top-level window, found by its exact title, written as
// a PNG file (the window's own area, with everything drawn in it by its children).
#pragma once

#include <string>

// False when there is no such display or window, or the file cannot be written.
bool captureWindowPng(const std::string& display, const std::string& title, const std::string& path);
