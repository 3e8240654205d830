/*
 * Captures the on-screen pixels of a window found by title and saves them as a PNG. The display is
 * opened, then the window's area is read from the root window so that its children are included.
 * Each X pixel is converted to cairo's 32-bit RGB layout, and the image goes to cairo's PNG
 * writer. Every path closes the display and returns whether the file was written.
 */
#include "ScreenCapture.h"

#include "app/RaiseWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstring>

namespace {
// The bits of one colour channel of a pixel, scaled to 8 bits.
unsigned channel(unsigned long pixel, unsigned long mask) {
  // With an empty mask the channel has no bits in this visual, so it reads as 0 rather than
  // looping forever in the shift below.
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  // Shifts the mask down to its lowest set bit and scales to 0–255. For example, the mask 0xF800
  // shifts by 11 to 0x1F, so the full value 31 gives 31*255/31 = 255.
  return static_cast<unsigned>(((pixel >> shift) & mask) * 255 / mask);
}
} // namespace

bool captureWindowPng(const std::string& displayName, const std::string& title, const std::string& path) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return false;
  Window root = DefaultRootWindow(display);
  Window window = findWindowTitled(display, title.c_str());
  XWindowAttributes attributes;
  bool ok = window && XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child;
  // Gives the window's origin in root coordinates, because the image below is taken from the root
  // window at that spot.
  if (ok) XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  XImage* image = ok ? XGetImage(display, root, x, y, attributes.width, attributes.height, AllPlanes, ZPixmap) : nullptr;
  if (image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < image->height; ++row)
      for (int column = 0; column < image->width; ++column) {
        unsigned long pixel = XGetPixel(image, column, row);
        uint32_t rgb = channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                       channel(pixel, image->blue_mask);
        // Rows are addressed by cairo's stride, which may be wider than width*4 bytes.
        std::memcpy(data + row * stride + column * 4, &rgb, 4);
      }
    // Tells cairo that its pixel data was written directly, which it needs before it reads the
    // surface.
    cairo_surface_mark_dirty(surface);
    ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
  } else {
    ok = false;
  }
  XCloseDisplay(display);
  return ok;
}
