/*
 * Shows the recorder's destination folder, re-read and re-checked on every draw. A text entry's
 * result becomes a fixed-size folder field, which goes both to the recorder and to the shared
 * block.
 */
#include "editor/IWFLoc.h"

#include "core/SharedBlock.h"
#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "recorder/WaveOutput.h"

#include <algorithm>
#include <cstring>

IWFLoc::IWFLoc(IPlugBase& plug, IRECT rect, WaveOutput& recorder, SharedBlock& sharedBlock)
    : IControl(plug, rect), recorder_(recorder), sharedBlock_(sharedBlock) {
  text_ = panel::carlito(15, panel::kInactiveGrey, IText::Style::normal, IText::Align::far,
                         IText::Quality::defaultQuality);
  // Cut to kTextEntryLength characters, the length the text entry accepts.
  shown_ = recorder_.destination().substr(0, kTextEntryLength);
  folderWritable_ = recorder_.checkFolder();
}

void IWFLoc::refresh() {
  shown_ = recorder_.destination().substr(0, kTextEntryLength);
  folderWritable_ = recorder_.checkFolder();
  // Runs before every draw and also asks the recorder to choose a file name.
  recorder_.chooseFileName();
}

void IWFLoc::draw(IGraphics& graphics) {
  refresh();
  // The line is red while the folder cannot be written or a take is kept.
  text_.color = folderWritable_ && !recorder_.takeKept() ? panel::kInactiveGrey : panel::kWarningRed;
  const std::string line = lineText();
  // A long path keeps its end, the folder the takes go to.
  panel::drawFittingText(graphics, text_, line.c_str(), rect_, rect_, true);
}

std::string IWFLoc::lineText() const {
  // With no folder and no default one (no home folder) takes have nowhere to go.
  const std::string folder = shown_.empty() ? "choose a folder" : shown_;
  return recorder_.takeKept() ? "Take kept, not written to " + folder : folder;
}

void IWFLoc::onMouseDown(int x, int y, const IMouseMod& mod) {
  if (IGraphics* surface = graphics()) surface->createTextEntry(*this, text_, rect_, shown_, kTextEntryLength);
}

void IWFLoc::textFromTextEntry(const std::string& text) {
  // The field is zero-filled and the text is copied in up to the field's size, so a shorter text
  // stays terminated.
  char field[SharedBlock::kFolderFieldSize] = {};
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
  recorder_.setFolder(field, sizeof field);
  // Publishing the same field lets the other running instances take up the folder.
  sharedBlock_.publishFolderField(field);
  setDirty(false);
}
