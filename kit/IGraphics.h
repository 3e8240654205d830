// The kit's drawing surface: an ARGB image of the editor, the list of attached controls, their
// dirty tracking and redraw, the mouse dispatch and the drawing operations controls use.
// Windows (kit/x11) and the headless surface show this image and feed it mouse events.
#pragma once

#include "kit/IControl.h"
#include "kit/IDialogRunner.h"
#include "kit/IGraphicsTypes.h"
#include "kit/IKeyPress.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
class IPlugBase;
class IControl;
class IPopupMenu;
class IDialogLayer;

// Where a drawn text's ink lies, in panel pixels, as laid out at the surface's scale.
struct ITextInk {
  double L = 0.0, T = 0.0, R = 0.0, B = 0.0;
};

// Told of every text a control draws, for checks of the laid-out panel (fit, overlap, contrast).
class ITextObserver {
public:
  virtual ~ITextObserver() = default;
  virtual void textDrawn(const IControl* control, const char* text, const IText& style, const ITextInk& ink) = 0;
};

class IGraphics {
public:
  static constexpr int kDefaultWidth = 800;
  static constexpr int kDefaultHeight = 509;
  static constexpr int kDefaultFps = 25;

  IGraphics(IPlugBase& plug, int width = kDefaultWidth, int height = kDefaultHeight, int fps = kDefaultFps);
  ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IPlugBase& plug() const { return plug_; }
  // The panel's size in panel pixels: controls, mouse events and dialogs use these units.
  int width() const { return width_; }
  int height() const { return height_; }
  int fps() const { return fps_; }

  // The scale factor from panel pixels to the image's pixels. Everything is drawn through it (text
  // is laid out at the scaled size); windows map their pointer positions back with toPanel().
  static constexpr double kMinScale = 0.75, kMaxScale = 3.0;
  double scale() const { return scale_; }
  // Clamped to [kMinScale, kMaxScale]; a new scale makes a new image and redraws everything.
  void setScale(double scale);
  // The scale the user chose for the panel (0 while there is none: windows then take the
  // desktop's or the host's); choosing one also sets it.
  double chosenScale() const { return chosenScale_; }
  void chooseScale(double scale);
  // The image's size: the panel's size times the scale, rounded.
  int pixelWidth() const { return scaledLength(width_); }
  int pixelHeight() const { return scaledLength(height_); }
  // An image pixel's position in panel pixels (rounded down).
  int toPanel(int pixel) const;
  // The image pixels that cover a panel area.
  IRECT toPixels(const IRECT& area) const;

  // Controls. The attach order is the drawing order; the last attached control under the
  // pointer receives the mouse first. Indices start at 0.
  int attachControl(std::unique_ptr<IControl> control);
  // A full-size panel background of one colour.
  int attachPanelBackground(IColor color);
  IControl* getControl(int index) const;
  int controlCount() const { return static_cast<int>(controls_.size()); }
  void setAllControlsDirty();
  void handleMouseOver(bool handle) { handleMouseOver_ = handle; }
  // Attaches the surface to the plug-in as its editor and pushes every bound parameter's value
  // into its controls.
  void attachToPlug();

  // Bitmaps from the images embedded in the binary, by file name ("knobMask.png"); the
  // identifier is the resource number the image also carries. Loaded once per process. A
  // missing or broken image gives an invalid bitmap, which draws nothing.
  static IBitmap loadBitmap(int id, const char* name, int frames = 1, bool framesAreHorizontal = false);

  // Drawing, for controls while they draw; everything is clipped to the area being redrawn.
  void fillRect(IColor color, const IRECT& rect);
  void fillRoundRect(IColor color, const IRECT& rect, double radius);
  void fillCircle(IColor color, double cx, double cy, double radius);
  void drawRect(IColor color, const IRECT& rect);
  void drawLine(IColor color, double x1, double y1, double x2, double y2, bool antialiased = true);
  void fillTriangle(IColor color, double x1, double y1, double x2, double y2, double x3, double y3);
  // Drawing between these two calls is clipped to rect as well; the calls pair up.
  void pushClip(const IRECT& rect);
  void popClip();
  // Copies frame (1-based) of a bitmap with its alpha into dest, cut to dest's size.
  void drawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame = 1, IChannelBlend blend = {});
  // Near text starts at the rectangle's left edge, centred text is centred on it, far text ends
  // at its right edge; the text's cell starts at the top edge. Text is not cut to the rectangle.
  void drawText(const IText& style, const char* text, const IRECT& rect);
  double measureText(const IText& style, const char* text);
  // Where drawText would put the text's ink.
  ITextInk textInk(const IText& style, const char* text, const IRECT& rect);
  // An observer sees every text drawn from then on; with showText false the texts are measured
  // and reported but not drawn (the picture then shows what lies under them).
  void setTextObserver(ITextObserver* observer, bool showText = true) {
    textObserver_ = observer;
    showText_ = showText || !observer;
  }

  // Mouse input in panel pixels.
  void onMouseDown(int x, int y, const IMouseMod& mod);
  void onMouseUp(int x, int y, const IMouseMod& mod);
  void onMouseDrag(int x, int y, const IMouseMod& mod);
  void onMouseDblClick(int x, int y, const IMouseMod& mod);
  void onMouseOver(int x, int y, const IMouseMod& mod);
  // The pointer left the surface.
  void onMouseOut();
  void onMouseWheel(int x, int y, const IMouseMod& mod, int d);
  // A key press goes to the open dialog layer, else to the control under the pointer; true when
  // it was taken.
  bool onKeyDown(const IKeyPress& key);
  bool isCapturing() const { return capture_ >= 0; }
  // The index of the control that receives a press at (x, y), or -1.
  int controlAt(int x, int y) const;

  // One redraw tick (the window's timer, fps times a second): gives the plug-in its idle call,
  // takes its redraw request, follows parameter changes, redraws the dirty controls. Returns the
  // area redrawn (empty when nothing was dirty). Open dialog layers are drawn over the panel.
  IRECT redraw();
  // The image, pixelWidth() by pixelHeight().
  cairo_surface_t* surface() const { return surface_; }

  // Modal dialogs. Each call returns once the user has answered, through the dialog runner the
  // window or the test sets. Without a runner every dialog is dismissed: a menu chooses nothing,
  // a text entry is cancelled, a message box answers No and a file dialog gives "".
  void setDialogRunner(IDialogRunner* runner) { dialogRunner_ = runner; }
  IDialogRunner* dialogRunner() const { return dialogRunner_; }
  // Returns the chosen item's index or -1; the menu keeps it as its chosen index.
  int createIPopupMenu(IPopupMenu& menu, const IRECT& rect);
  // When the user confirms, the control receives the typed text (textFromTextEntry).
  void createTextEntry(IControl& control, const IText& style, const IRECT& rect, const std::string& text,
                       int maxLength);
  // True for Yes.
  bool showMessageBox(const std::string& text, const std::string& caption);
  // The chosen path or "" (see IDialogRunner::runFileDialog).
  std::string promptForFile(IFileDialogRequest& request);

  // Dialog layers, for the runners: a layer is drawn over the panel and takes every mouse and key
  // event (the last opened first) until its runner removes it; once the layer has closed itself
  // they go nowhere. Removing one marks the panel dirty, so the next redraw paints it clean.
  void openLayer(IDialogLayer& layer);
  void closeLayer(IDialogLayer& layer);
  IDialogLayer* topLayer() const { return layers_.empty() ? nullptr : layers_.back(); }

private:
  void drawArea(const IRECT& area);
  void setTextFont(const IText& style);
  // Sets the font; the text's start (on the image's pixel grid) and its ink.
  struct TextLayout {
    double x = 0.0, y = 0.0;
    ITextInk ink;
  };
  TextLayout layOutText(const IText& style, const char* text, const IRECT& rect);
  void releaseCapture(int x, int y, const IMouseMod& mod);
  int scaledLength(int length) const;
  void createImage();

  IPlugBase& plug_;
  int width_, height_, fps_;
  double scale_ = 1.0;
  double chosenScale_ = 0.0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::vector<std::unique_ptr<IControl>> controls_;
  bool handleMouseOver_ = false;
  int capture_ = -1;
  int mouseOver_ = -1;
  int mouseX_ = 0, mouseY_ = 0;
  double textBaseline_ = 0.0; // set with the font, from the cell top
  IDialogRunner* dialogRunner_ = nullptr;
  ITextObserver* textObserver_ = nullptr;
  bool showText_ = true;
  const IControl* drawing_ = nullptr;
  std::vector<IDialogLayer*> layers_;
  // The button that pressed the captured control was released while a layer had the mouse.
  bool releasedUnderLayer_ = false;
  int releaseX_ = 0, releaseY_ = 0;
  IMouseMod releaseMod_;
  int pointerX_ = -1, pointerY_ = -1;
};
