// The panel's word on a program that plays nothing: while no audio stream runs, the bottom row
// says so and how to choose a device, over the recording folder's line (nothing is recorded
// meanwhile). A click on it asks for the Preferences dialog.
#pragma once

#include "kit/IControl.h"

#include <functional>

class NoAudioNotice : public IControl {
public:
  static constexpr const char* kMessage = "no audio stream is running: choose an audio device in File > Preferences...";
  static constexpr IRECT kRect{300, 488, 770, 503};

  NoAudioNotice(IPlugBase& plug, std::function<bool()> streamRunning);

  bool isDirty() const override;
  bool isHit(int x, int y) const override;
  void draw(IGraphics& graphics) override;
  void onMouseDown(int x, int y, const IMouseMod& mod) override { clicked_ = true; }

  bool shown() const { return !shownRunning_; }
  // True once after each click.
  bool takeClick();

private:
  std::function<bool()> streamRunning_;
  bool shownRunning_ = true;
  bool clicked_ = false;
};
