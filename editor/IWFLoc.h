// The folder takes go to as one right-aligned line, red while a take cannot be written there and
// saying so while a take is kept for it; a press opens a text entry that sets a new folder for
// this instance and the others running (an empty text stands for the default folder).
#pragma once

#include "kit/IControl.h"

#include <string>

class SharedBlock;
class WaveOutput;

class IWFLoc : public IControl {
public:
  // The folder text that other instances see and the settings keep.
  static constexpr int kTextEntryLength = 256;

  IWFLoc(IPlugBase& plug, IRECT rect, WaveOutput& recorder, SharedBlock& sharedBlock);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;
  void textFromTextEntry(const std::string& text) override;

  const std::string& shownText() const { return shown_; }
  // The line as drawn: the folder, "choose a folder" while there is none, and a kept take's note.
  std::string lineText() const;
  bool folderWritable() const { return folderWritable_; }

private:
  void refresh();

  WaveOutput& recorder_;
  SharedBlock& sharedBlock_;
  std::string shown_;
  bool folderWritable_ = false;
};
