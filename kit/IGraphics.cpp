/*
 * A cairo-backed drawing surface and input router for a plug-in panel. It owns an ARGB image of
 * the panel's size times scale_, drawn through a context scaled so that every call uses panel
 * coordinates, together with the attached controls and a stack of dialog layers. Input goes to the
 * top layer whenever one exists, otherwise to the control under the pointer, with the host's
 * parameter gesture begun and ended around the control's handler. redraw repaints the union of
 * dirty controls, paints the layers over it and returns the area that changed. Bitmaps come from
 * embedded PNGs cached for the process, and dialogs run through dialogRunner_ when one is set.
 */
#include "kit/IGraphics.h"

#include "kit/IDialogLayer.h"
#include "kit/IEmbeddedImages.h"
#include "kit/IPlugBase.h"
#include "kit/IPopupMenu.h"
#include "kit/IUtf8.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {
void setColor(cairo_t* cr, IColor c) {
  // cairo takes channels from 0 to 1, so each 8-bit component is divided by 255.
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

struct MemoryReader {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos = 0;
};

// Fails instead of returning a short read when fewer than length bytes remain. pos only ever grows
// by lengths that passed this check, so size - pos cannot underflow.
cairo_status_t readMemory(void* closure, unsigned char* out, unsigned int length) {
  auto* reader = static_cast<MemoryReader*>(closure);
  if (reader->size - reader->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, reader->data + reader->pos, length);
  reader->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Bitmaps stay loaded for the life of the process, so a second editor reuses them.
struct BitmapCache {
  // Guards entries, since editors on different threads may load bitmaps at once.
  std::mutex mutex;
  std::vector<std::pair<std::string, cairo_surface_t*>> entries;
  // Runs at process exit and frees each decoded surface; missing images are stored as null.
  ~BitmapCache() {
    for (auto& entry : entries)
      if (entry.second) cairo_surface_destroy(entry.second);
  }
};

BitmapCache& bitmapCache() {
  static BitmapCache cache;
  return cache;
}

// Returns null for a name with no embedded image or with data that is not a valid PNG, logging
// either case to stderr. cairo returns an error surface rather than null, so it is destroyed here.
cairo_surface_t* decodePng(const char* name) {
  const IEmbeddedImage* image = findEmbeddedImage(name);
  if (!image) {
    std::fprintf(stderr, "missing image %s\n", name);
    return nullptr;
  }
  MemoryReader reader{image->data, image->size};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readMemory, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "broken image %s\n", name);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, under cairo's text, loses a few hundred bytes of its configuration once per
// process; the leak checker is told so that it reports only our own leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

IGraphics::IGraphics(IPlugBase& plug, int width, int height, int fps)
    : plug_(plug), width_(std::max(width, 1)), height_(std::max(height, 1)), fps_(std::max(fps, 1)) {
  createImage();
}

void IGraphics::createImage() {
  // Also used to rebuild on scale changes, so the old context is released before the surface it
  // draws on.
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
  cr_ = cairo_create(surface_);
  // After this, every drawing call is in panel units and lands on scaled pixels.
  cairo_scale(cr_, scale_, scale_);
}

void IGraphics::setScale(double scale) {
  // NaN and infinity are ignored; other values are clamped to the allowed range.
  if (!std::isfinite(scale)) return;
  scale = std::clamp(scale, kMinScale, kMaxScale);
  if (scale == scale_) return;
  scale_ = scale;
  // The new surface starts blank, so every control and layer must be painted again.
  createImage();
  setAllControlsDirty();
  for (IDialogLayer* layer : layers_) layer->setDirty();
}

void IGraphics::chooseScale(double scale) {
  setScale(scale);
  // Stores the clamped value that was actually applied, not the one requested.
  chosenScale_ = scale_;
}

// Example: at scale 1.5, a length of 7 becomes 10.5, which rounds to 11. Never below 1.
int IGraphics::scaledLength(int length) const { return std::max(static_cast<int>(std::lround(length * scale_)), 1); }

// Example: pixel 2 at scale 1.5 is 1.33, which floors to panel unit 1.
int IGraphics::toPanel(int pixel) const { return static_cast<int>(std::floor(pixel / scale_)); }

IRECT IGraphics::toPixels(const IRECT& area) const {
  if (area.empty()) return {};
  // Rounds outward so partly covered pixels are included. Example: L = 1, R = 3 at scale 1.5 gives
  // pixels 1 to 5.
  return {static_cast<int>(std::floor(area.L * scale_)), static_cast<int>(std::floor(area.T * scale_)),
          static_cast<int>(std::ceil(area.R * scale_)), static_cast<int>(std::ceil(area.B * scale_))};
}

IGraphics::~IGraphics() {
  // Detaches only if the plug still points at this object, so a newer graphics is left attached.
  if (plug_.getGUI() == this) plug_.attachGraphics(nullptr);
  // Controls are released while the cairo objects still exist.
  controls_.clear();
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

int IGraphics::attachControl(std::unique_ptr<IControl> control) {
  control->setGraphics(this);
  controls_.push_back(std::move(control));
  // Controls are only ever appended, so the returned index stays valid.
  return static_cast<int>(controls_.size()) - 1;
}

int IGraphics::attachPanelBackground(IColor color) {
  return attachControl(std::make_unique<IPanelControl>(plug_, IRECT(0, 0, width_, height_), color));
}

IControl* IGraphics::getControl(int index) const {
  return index >= 0 && index < controlCount() ? controls_[index].get() : nullptr;
}

void IGraphics::setAllControlsDirty() {
  for (auto& control : controls_) control->setDirty(false);
}

void IGraphics::attachToPlug() {
  plug_.attachGraphics(this);
  // Done after attaching, so each control picks up the plug's current parameter values.
  for (auto& control : controls_) control->followParameter();
}

namespace {
// "knob.png" -> "knob@2x.png": the same image at twice the size.
std::string doubleSizeName(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name + "@2x" : name.substr(0, dot) + "@2x" + name.substr(dot);
}

// A cached image; a missing one is cached as null too, so it is looked for once.
cairo_surface_t* cachedImage(BitmapCache& cache, const std::string& name, bool required) {
  for (auto& [cachedName, cached] : cache.entries)
    if (cachedName == name) return cached;
  // An optional image is looked up first, so its absence is cached quietly instead of being logged
  // by decodePng.
  cairo_surface_t* surface = required || findEmbeddedImage(name.c_str()) ? decodePng(name.c_str()) : nullptr;
  cache.entries.emplace_back(name, surface);
  return surface;
}
} // namespace

IBitmap IGraphics::loadBitmap(int id, const char* name, int frames, bool framesAreHorizontal) {
  if (!name) return {};
  BitmapCache& cache = bitmapCache();
  // Held for both lookups, so two threads never decode or insert the same name twice.
  std::lock_guard<std::mutex> lock(cache.mutex);
  cairo_surface_t* surface = cachedImage(cache, name, true);
  if (!surface) return {};
  IBitmap bitmap;
  bitmap.surface = surface;
  bitmap.surface2x = cachedImage(cache, doubleSizeName(name), false);
  // A double-size image of the wrong size would draw the wrong pixels: it is not used.
  if (bitmap.surface2x && (cairo_image_surface_get_width(bitmap.surface2x) != 2 * cairo_image_surface_get_width(surface) ||
                           cairo_image_surface_get_height(bitmap.surface2x) != 2 * cairo_image_surface_get_height(surface)))
    bitmap.surface2x = nullptr;
  bitmap.W = cairo_image_surface_get_width(surface);
  bitmap.H = cairo_image_surface_get_height(surface);
  // At least one frame, so frame sizes are always defined.
  bitmap.N = std::max(frames, 1);
  bitmap.framesAreHorizontal = framesAreHorizontal;
  return bitmap;
}

void IGraphics::fillRect(IColor color, const IRECT& rect) {
  setColor(cr_, color);
  cairo_rectangle(cr_, rect.L, rect.T, rect.W(), rect.H());
  cairo_fill(cr_);
}

void IGraphics::fillRoundRect(IColor color, const IRECT& rect, double radius) {
  // The radius is capped at half the shorter side. Example: a 40x10 rectangle with radius 8 uses
  // 5. A radius of zero or less falls back to a plain rectangle.
  double r = std::min({radius, rect.W() / 2.0, rect.H() / 2.0});
  if (r <= 0.0) return fillRect(color, rect);
  constexpr double kQuarter = M_PI / 2.0;
  cairo_new_sub_path(cr_);
  // Corners are traced clockwise from the top-right; the new sub-path keeps the first arc from
  // joining any earlier point.
  cairo_arc(cr_, rect.R - r, rect.T + r, r, -kQuarter, 0.0);
  cairo_arc(cr_, rect.R - r, rect.B - r, r, 0.0, kQuarter);
  cairo_arc(cr_, rect.L + r, rect.B - r, r, kQuarter, 2.0 * kQuarter);
  cairo_arc(cr_, rect.L + r, rect.T + r, r, 2.0 * kQuarter, 3.0 * kQuarter);
  cairo_close_path(cr_);
  setColor(cr_, color);
  cairo_fill(cr_);
}

void IGraphics::fillCircle(IColor color, double cx, double cy, double radius) {
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, cx, cy, radius, 0.0, 2.0 * M_PI);
  setColor(cr_, color);
  cairo_fill(cr_);
}

void IGraphics::drawRect(IColor color, const IRECT& rect) {
  setColor(cr_, color);
  cairo_set_line_width(cr_, 1.0);
  // Half-pixel offsets and a one-unit inset put the stroke on the rectangle's outermost pixels
  // instead of straddling its edge.
  cairo_rectangle(cr_, rect.L + 0.5, rect.T + 0.5, rect.W() - 1.0, rect.H() - 1.0);
  cairo_stroke(cr_);
}

void IGraphics::drawLine(IColor color, double x1, double y1, double x2, double y2, bool antialiased) {
  // Save and restore keep this line's antialias setting from affecting later drawing.
  cairo_save(cr_);
  cairo_set_antialias(cr_, antialiased ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  setColor(cr_, color);
  cairo_set_line_width(cr_, 1.0);
  cairo_move_to(cr_, x1 + 0.5, y1 + 0.5);
  cairo_line_to(cr_, x2 + 0.5, y2 + 0.5);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void IGraphics::fillTriangle(IColor color, double x1, double y1, double x2, double y2, double x3, double y3) {
  cairo_new_path(cr_);
  cairo_move_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_line_to(cr_, x3, y3);
  cairo_close_path(cr_);
  setColor(cr_, color);
  cairo_fill(cr_);
}

void IGraphics::pushClip(const IRECT& rect) {
  // Every pushClip must be matched by popClip, which restores the whole cairo state saved here,
  // not just the clip.
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.L, rect.T, rect.W(), rect.H());
  cairo_clip(cr_);
}

void IGraphics::popClip() { cairo_restore(cr_); }

void IGraphics::drawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame, IChannelBlend blend) {
  if (!bitmap.valid()) return;
  // Frames are numbered from 1 and clamped. Example: 4 horizontal frames 30 wide, frame 3 gives
  // index 2 and srcX 60.
  int index = std::clamp(frame, 1, bitmap.N) - 1;
  int srcX = bitmap.framesAreHorizontal ? bitmap.frameWidth() * index : 0;
  int srcY = bitmap.framesAreHorizontal ? 0 : bitmap.frameHeight() * index;
  int w = std::min(dest.W(), bitmap.frameWidth());
  int h = std::min(dest.H(), bitmap.frameHeight());
  if (w <= 0 || h <= 0) return;
  cairo_save(cr_);
  // Clipping to one frame keeps neighbouring frames in the strip from showing.
  cairo_rectangle(cr_, dest.L, dest.T, w, h);
  cairo_clip(cr_);
  // Above 100 % the double-size image is drawn, so nothing is enlarged beyond its own pixels.
  bool useDouble = scale_ > 1.0 && bitmap.surface2x;
  // The double-size image is drawn at half scale so it covers the same panel area as the normal
  // one.
  double imageScale = useDouble ? 2.0 : 1.0;
  cairo_translate(cr_, dest.L - srcX, dest.T - srcY);
  cairo_scale(cr_, 1.0 / imageScale, 1.0 / imageScale);
  cairo_set_source_surface(cr_, useDouble ? bitmap.surface2x : bitmap.surface, 0, 0);
  // Image pixels that land one to one on the surface's are copied as they are; other ratios are
  // filtered.
  bool oneToOne = scale_ == imageScale;
  cairo_pattern_set_filter(cairo_get_source(cr_), oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // Weights of 1 or more paint fully opaque; lower ones fade, with negatives treated as 0.
  if (blend.weight >= 1.0f)
    cairo_paint(cr_);
  else
    cairo_paint_with_alpha(cr_, std::max(blend.weight, 0.0f));
  cairo_restore(cr_);
}

void IGraphics::setTextFont(const IText& style) {
  // Italic and bold are separate options, so only one of them applies at a time.
  cairo_select_font_face(cr_, style.font, style.style == IText::Style::italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         style.style == IText::Style::bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, style.quality == IText::Quality::nonAntialiased ? CAIRO_ANTIALIAS_NONE
                                                                                            : CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  // The size is the height of the font's cell (ascent and descent), as the panel's fonts were
  // always sized; cairo sizes by the em square.
  cairo_set_font_size(cr_, style.size);
  cairo_font_extents_t extents;
  cairo_font_extents(cr_, &extents);
  double cell = extents.ascent + extents.descent;
  // Example: size 12 whose ascent 10 and descent 5 make a cell of 15 gives a factor of 0.8, so the
  // font is set to 9.6 and the baseline falls 8 below the top.
  double scale = cell > 0.0 ? style.size / cell : 1.0;
  cairo_set_font_size(cr_, style.size * scale);
  // Used by layOutText to place the baseline under the rectangle's top.
  textBaseline_ = extents.ascent * scale;
}

IGraphics::TextLayout IGraphics::layOutText(const IText& style, const char* text, const IRECT& rect) {
  setTextFont(style);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text, &extents);
  double x = rect.L;
  // Centred and far alignment use the advance width, not the ink, so trailing spaces count.
  if (style.align == IText::Align::center)
    x = (rect.L + rect.R) / 2.0 - extents.x_advance / 2.0;
  else if (style.align == IText::Align::far)
    x = rect.R - extents.x_advance;
  double y = rect.T + textBaseline_;
  TextLayout layout;
  // The start sits on a whole pixel of the image, so glyphs render alike wherever they are drawn.
  layout.x = std::round(x * scale_) / scale_;
  layout.y = std::round(y * scale_) / scale_;
  layout.ink = {layout.x + extents.x_bearing, layout.y + extents.y_bearing,
                layout.x + extents.x_bearing + extents.width, layout.y + extents.y_bearing + extents.height};
  return layout;
}

void IGraphics::drawText(const IText& style, const char* raw, const IRECT& rect) {
  if (!raw || !*raw) return;
  // Invalid UTF-8 would put cairo's context into an error state that stops all later drawing.
  std::string checked = utf8::repaired(raw);
  const char* text = checked.c_str();
  cairo_save(cr_);
  TextLayout layout = layOutText(style, text, rect);
  // The observer hears about text even while showText_ hides it, and drawing_ names the control
  // being drawn, or null outside drawArea.
  if (textObserver_) textObserver_->textDrawn(drawing_, text, style, layout.ink);
  if (showText_) {
    if (style.orientation != 0) {
      // Rotation is about the text's start point; orientation is in degrees, positive turning
      // counter-clockwise on screen.
      cairo_translate(cr_, layout.x, layout.y);
      cairo_rotate(cr_, -style.orientation * M_PI / 180.0);
      layout.x = layout.y = 0.0;
    }
    setColor(cr_, style.color);
    cairo_move_to(cr_, layout.x, layout.y);
    cairo_show_text(cr_, text);
  }
  cairo_restore(cr_);
}

double IGraphics::measureText(const IText& style, const char* text) {
  if (!text || !*text) return 0.0;
  std::string checked = utf8::repaired(text);
  // Saved and restored so that measuring never changes the font used by later drawing.
  cairo_save(cr_);
  setTextFont(style);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, checked.c_str(), &extents);
  cairo_restore(cr_);
  // The advance, not the ink width, so it matches how layOutText aligns text.
  return extents.x_advance;
}

ITextInk IGraphics::textInk(const IText& style, const char* text, const IRECT& rect) {
  if (!text || !*text) return {};
  std::string checked = utf8::repaired(text);
  cairo_save(cr_);
  TextLayout layout = layOutText(style, checked.c_str(), rect);
  cairo_restore(cr_);
  return layout.ink;
}

int IGraphics::controlAt(int x, int y) const {
  // Searched from the last attached control, so the topmost one wins; hidden and grayed controls
  // are skipped.
  for (int i = controlCount() - 1; i >= 0; --i) {
    const IControl& control = *controls_[i];
    if (!control.isHidden() && !control.isGrayed() && control.isHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::onMouseDown(int x, int y, const IMouseMod& mod) {
  pointerX_ = x;
  pointerY_ = y;
  if (IDialogLayer* layer = topLayer()) {
    // A layer takes every event even while it is not open, so the panel below gets nothing.
    if (layer->isOpen()) layer->onMouseDown(x, y, mod);
    return;
  }
  int index = controlAt(x, y);
  if (index < 0) return;
  capture_ = index;
  mouseX_ = x;
  mouseY_ = y;
  IControl& control = *controls_[index];
  // The gesture begun here ends in releaseCapture.
  if (control.paramIdx() >= 0) plug_.beginInformHostOfParamChange(control.paramIdx());
  releasedUnderLayer_ = false;
  control.onMouseDown(x, y, mod);
  // A control that opened a dialog from its press gets the release the dialog took, so its
  // gesture with the host ends.
  if (releasedUnderLayer_) {
    releasedUnderLayer_ = false;
    // The release was stored by onMouseUp while a layer was up.
    releaseCapture(releaseX_, releaseY_, releaseMod_);
  }
}

void IGraphics::onMouseUp(int x, int y, const IMouseMod& mod) {
  if (IDialogLayer* layer = topLayer()) {
    // The captured control's release is deferred, not dropped, so its host gesture can still end.
    if (capture_ >= 0) {
      releasedUnderLayer_ = true;
      releaseX_ = x;
      releaseY_ = y;
      releaseMod_ = mod;
    }
    if (layer->isOpen()) layer->onMouseUp(x, y, mod);
    return;
  }
  releaseCapture(x, y, mod);
}

void IGraphics::releaseCapture(int x, int y, const IMouseMod& mod) {
  if (capture_ < 0) return;
  IControl& control = *controls_[capture_];
  // Cleared before the control runs, so a nested release cannot end the same gesture twice.
  capture_ = -1;
  control.onMouseUp(x, y, mod);
  if (control.paramIdx() >= 0) plug_.endInformHostOfParamChange(control.paramIdx());
}

void IGraphics::onMouseDrag(int x, int y, const IMouseMod& mod) {
  pointerX_ = x;
  pointerY_ = y;
  if (IDialogLayer* layer = topLayer()) {
    if (layer->isOpen()) layer->onMouseDrag(x, y, mod);
    return;
  }
  if (capture_ < 0) return;
  int dx = x - mouseX_, dy = y - mouseY_;
  // Drags that do not move are not passed on, so controls always get a non-zero delta.
  if (dx == 0 && dy == 0) return;
  mouseX_ = x;
  mouseY_ = y;
  controls_[capture_]->onMouseDrag(x, y, dx, dy, mod);
}

void IGraphics::onMouseDblClick(int x, int y, const IMouseMod& mod) {
  if (IDialogLayer* layer = topLayer()) {
    if (layer->isOpen()) layer->onMouseDblClick(x, y, mod);
    return;
  }
  int index = controlAt(x, y);
  if (index < 0) return;
  IControl& control = *controls_[index];
  // Such controls treat the second click as another press.
  if (control.dblAsSingleClick()) return onMouseDown(x, y, mod);
  if (control.paramIdx() >= 0) plug_.beginInformHostOfParamChange(control.paramIdx());
  control.onMouseDblClick(x, y, mod);
  if (control.paramIdx() >= 0) plug_.endInformHostOfParamChange(control.paramIdx());
}

void IGraphics::onMouseOver(int x, int y, const IMouseMod& mod) {
  pointerX_ = x;
  pointerY_ = y;
  if (IDialogLayer* layer = topLayer()) {
    if (layer->isOpen()) layer->onMouseOver(x, y, mod);
    return;
  }
  if (!handleMouseOver_) return;
  int index = controlAt(x, y);
  // The previous control hears it has lost the pointer only when the hovered control changes.
  if (mouseOver_ >= 0 && mouseOver_ != index) controls_[mouseOver_]->onMouseOut();
  mouseOver_ = index;
  if (index >= 0) controls_[index]->onMouseOver(x, y, mod);
}

void IGraphics::onMouseOut() {
  // -1 places the pointer nowhere, so keys go to no control.
  pointerX_ = pointerY_ = -1;
  if (topLayer()) return;
  if (mouseOver_ >= 0) controls_[mouseOver_]->onMouseOut();
  mouseOver_ = -1;
}

void IGraphics::onMouseWheel(int x, int y, const IMouseMod& mod, int d) {
  if (IDialogLayer* layer = topLayer()) {
    if (layer->isOpen()) layer->onMouseWheel(x, y, mod, d);
    return;
  }
  int index = controlAt(x, y);
  if (index < 0) return;
  IControl& control = *controls_[index];
  if (control.paramIdx() >= 0) plug_.beginInformHostOfParamChange(control.paramIdx());
  control.onMouseWheel(x, y, mod, d);
  if (control.paramIdx() >= 0) plug_.endInformHostOfParamChange(control.paramIdx());
}

bool IGraphics::onKeyDown(const IKeyPress& key) {
  if (IDialogLayer* layer = topLayer()) {
    if (layer->isOpen()) layer->onKeyDown(key);
    // An open layer consumes every key, so the host is told the key was handled.
    return true;
  }
  int index = controlAt(pointerX_, pointerY_);
  // Keys go to the control under the last pointer position, not to the captured control.
  return index >= 0 && controls_[index]->onKeyDown(key);
}

void IGraphics::openLayer(IDialogLayer& layer) {
  // The control under the pointer loses its hover look while the layer has the mouse.
  if (mouseOver_ >= 0) controls_[mouseOver_]->onMouseOut();
  mouseOver_ = -1;
  layers_.push_back(&layer);
  layer.setDirty();
}

void IGraphics::closeLayer(IDialogLayer& layer) {
  // Closing a layer that is not open is ignored.
  auto found = std::find(layers_.begin(), layers_.end(), &layer);
  if (found == layers_.end()) return;
  layers_.erase(found);
  // Everything is marked dirty because the area the layer covered must be repainted.
  setAllControlsDirty();
  for (IDialogLayer* below : layers_) below->setDirty();
}

IRECT IGraphics::redraw() {
  // The plug's idle work runs first, so parameter changes it makes are drawn in this pass.
  plug_.onIdle();
  if (plug_.takeRedrawAllRequest()) setAllControlsDirty();
  for (auto& control : controls_) control->followParameter();
  IRECT area;
  for (auto& control : controls_)
    if (control->isDirty()) area = area.united(control->rect());
  // Dirty controls outside the panel are clipped off, so the area never leaves the surface.
  area = area.intersection(IRECT(0, 0, width_, height_));
  if (area.empty())
    for (auto& control : controls_) control->setClean();
  else
    drawArea(area);
  // A layer paints its whole rectangle, over whatever the panel drew under it.
  for (IDialogLayer* layer : layers_) {
    IRECT covered = layer->rect().intersection(IRECT(0, 0, width_, height_));
    // A clean layer is repainted only if the panel just drew beneath it.
    if (covered.empty() || (!layer->isDirty() && !covered.intersects(area))) continue;
    layer->setClean();
    pushClip(covered);
    layer->draw(*this);
    popClip();
    area = area.united(covered);
  }
  cairo_surface_flush(surface_);
  return area;
}

void IGraphics::drawArea(const IRECT& area) {
  // Cleaned before drawing, so a control may ask for the next redraw while it draws.
  for (auto& control : controls_) {
    control->setClean();
    if (control->isHidden() || !control->rect().intersects(area)) continue;
    cairo_save(cr_);
    cairo_rectangle(cr_, area.L, area.T, area.W(), area.H());
    cairo_clip(cr_);
    drawing_ = control.get();
    control->draw(*this);
    drawing_ = nullptr;
    cairo_restore(cr_);
  }
  cairo_surface_flush(surface_);
}

int IGraphics::createIPopupMenu(IPopupMenu& menu, const IRECT& rect) {
  // Without a runner, nothing is chosen and the index is -1.
  menu.setChosenItemIndex(dialogRunner_ ? dialogRunner_->runPopupMenu(menu, rect) : -1);
  return menu.chosenItemIndex();
}

void IGraphics::createTextEntry(IControl& control, const IText& style, const IRECT& rect, const std::string& text,
                                int maxLength) {
  if (!dialogRunner_) return;
  std::optional<std::string> typed = dialogRunner_->runTextEntry(style, rect, text, maxLength);
  if (!typed) return;
  // Never half a character at the end.
  if (maxLength >= 0) *typed = utf8::cut(*typed, static_cast<size_t>(maxLength));
  control.textFromTextEntry(*typed);
}

bool IGraphics::showMessageBox(const std::string& text, const std::string& caption) {
  // Without a runner, the box counts as declined.
  return dialogRunner_ && dialogRunner_->runMessageBox(text, caption);
}

std::string IGraphics::promptForFile(IFileDialogRequest& request) {
  // Without a runner, the result is empty, as if cancelled.
  return dialogRunner_ ? dialogRunner_->runFileDialog(request) : std::string();
}
