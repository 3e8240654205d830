/*
 * Shows the plug-in's drawing surface in an X11 child of the host's window and keeps the host told
 * about it. open() claims the instance's one editor slot before it makes the window, and the
 * destructor closes the window before it gives the slot back. Each idle call handles events and a
 * timer tick, then sends the host only the control values and the pixel size that changed since it
 * last heard them.
 */
#include "kit/lv2/IPlugLV2Ui.h"

#include "kit/IGraphics.h"
#include "kit/lv2/IPlugLV2.h"
#include "kit/x11/IGraphicsX11.h"

IPlugLV2Ui::IPlugLV2Ui(IPlugLV2& owner, LV2UI_Write_Function write, LV2UI_Controller controller)
    : owner_(owner), write_(write), controller_(controller) {}

std::unique_ptr<IPlugLV2Ui> IPlugLV2Ui::open(IPlugLV2& owner, unsigned long parent, LV2UI_Write_Function write,
                                             LV2UI_Controller controller, const LV2UI_Resize* resize) {
  IGraphics* graphics = owner.plug().getGUI();
  if (!graphics || !parent) return nullptr;
  std::unique_ptr<IPlugLV2Ui> ui(new IPlugLV2Ui(owner, write, controller));
  if (!owner.claimEditor(ui.get())) return nullptr;
  auto window = std::make_unique<IGraphicsX11>(*graphics);
  if (!window->openWindow(parent)) {
    owner.releaseEditor(ui.get());
    return nullptr;
  }
  ui->window_ = std::move(window);
  // The first controlValues call sizes told_, and now_ is copied from it, so tellHost compares
  // vectors of equal length and starts with nothing to send.
  owner.controlValues(ui->told_);
  ui->now_ = ui->told_;
  if (resize) ui->resize_ = *resize;
  ui->tellSize();
  return ui;
}

IPlugLV2Ui::~IPlugLV2Ui() {
  if (window_) window_->closeWindow();
  window_.reset();
  owner_.releaseEditor(this);
}

unsigned long IPlugLV2Ui::windowId() const { return window_ ? window_->windowId() : 0; }

int IPlugLV2Ui::idle() {
  if (!window_) return 1;
  window_->processEvents();
  window_->onTimer(); // also the plug-in's idle call: a program asked for from MIDI is applied
  tellHost();
  tellSize();
  return 0;
}

void IPlugLV2Ui::tellSize() {
  const IGraphics* graphics = owner_.plug().getGUI();
  if (!graphics || !resize_.ui_resize) return;
  if (graphics->pixelWidth() == toldWidth_ && graphics->pixelHeight() == toldHeight_) return;
  toldWidth_ = graphics->pixelWidth();
  toldHeight_ = graphics->pixelHeight();
  resize_.ui_resize(resize_.handle, toldWidth_, toldHeight_);
}

void IPlugLV2Ui::tellHost() {
  if (!write_) return;
  owner_.controlValues(now_);
  for (size_t k = 0; k < now_.size(); ++k) {
    if (now_[k] == told_[k]) continue;
    told_[k] = now_[k];
    // Protocol 0 carries a plain float, and k = 0 goes to port kFirstControl.
    write_(controller_, owner_.controlPortIndex(k), sizeof(float), 0, &now_[k]);
  }
}
