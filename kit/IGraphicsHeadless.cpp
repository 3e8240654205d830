/*
 * Drives an IGraphics without a window: redraw ticks, pixel reads from its cairo image, PNG
 * output, and scripted gestures turned into the surface's mouse and key calls. The pressed_ flag
 * is set by press and cleared by release, and it decides whether a pointer move reaches the
 * surface as a drag or as a mouse-over, so gestures are built from press, moveTo and release in
 * that order.
 */
#include "kit/IGraphicsHeadless.h"

#include "kit/IUtf8.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>

void IGraphicsHeadless::redrawAll() {
  graphics_.setAllControlsDirty();
  graphics_.redraw();
}

bool IGraphicsHeadless::writePng(const char* path) const {
  return cairo_surface_write_to_png(graphics_.surface(), path) == CAIRO_STATUS_SUCCESS;
}

IColor IGraphicsHeadless::colorAt(int x, int y) const {
  // Outside the image this returns IColor's default, opaque black.
  if (x < 0 || y < 0 || x >= graphics_.pixelWidth() || y >= graphics_.pixelHeight()) return {};
  cairo_surface_t* surface = graphics_.surface();
  // The flush lets the direct reads below see all drawing done so far; rows are stride bytes
  // apart.
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
  // The panel is opaque, so the premultiplied components are the colour.
  return {int(argb >> 24), int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

void IGraphicsHeadless::moveTo(int x, int y, IMouseMod mod) {
  if (pressed_)
    graphics_.onMouseDrag(x, y, mod);
  else
    graphics_.onMouseOver(x, y, mod);
}

void IGraphicsHeadless::press(int x, int y, IMouseMod mod) {
  // The move goes before pressed_ is set, so it arrives as a mouse-over, carrying no modifiers.
  moveTo(x, y, {});
  graphics_.onMouseDown(x, y, mod);
  pressed_ = true;
}

void IGraphicsHeadless::release(int x, int y, IMouseMod mod) {
  graphics_.onMouseUp(x, y, mod);
  pressed_ = false;
}

void IGraphicsHeadless::click(int x, int y, IMouseMod mod) {
  press(x, y, mod);
  release(x, y, mod);
}

void IGraphicsHeadless::doubleClick(int x, int y, IMouseMod mod) {
  click(x, y, mod);
  graphics_.onMouseDblClick(x, y, mod);
  pressed_ = graphics_.isCapturing();
  release(x, y, mod);
}

void IGraphicsHeadless::drag(int x0, int y0, int x1, int y1, IMouseMod mod) {
  press(x0, y0, mod);
  int x = x0, y = y0;
  // Both coordinates step together until one reaches its target, then the other continues alone:
  // from (0,0) to (3,1) the moves are (1,1), (2,1), (3,1).
  while (x != x1 || y != y1) {
    if (x != x1) x += x1 > x ? 1 : -1;
    if (y != y1) y += y1 > y ? 1 : -1;
    moveTo(x, y, mod);
  }
  release(x1, y1, mod);
}

void IGraphicsHeadless::wheel(int x, int y, int steps, IMouseMod mod) {
  moveTo(x, y, {});
  graphics_.onMouseWheel(x, y, mod, steps);
}

void IGraphicsHeadless::type(const std::string& text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // utf8::next gives the end of the character at pos, so each multi-byte character goes as one
    // key press.
    std::size_t next = utf8::next(text, pos);
    graphics_.onKeyDown(IKeyPress::typed(text.substr(pos, next - pos)));
    pos = next;
  }
}
