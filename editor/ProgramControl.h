// The preset line at the top of the panel: the "File" menu with the preset and bank commands, the
// current preset's name (click for the list, right click to rename) and "<" / ">" to step through
// the list. It keeps no preset state: everything shown is read from the store at each draw.
#pragma once

#include "kit/IControl.h"
#include "kit/IDialogRunner.h"
#include "kit/IPopupMenu.h"

#include <string>

class PresetBank;

class ProgramControl : public IControl {
public:
  // File menu entries; 5 is the separator.
  enum FileCommand { kInit = 0, kSave, kSaveAs, kLoad, kDelete, kInitBank = 6, kSaveBank, kLoadBank };
  static constexpr int kNameEntryLength = 28;

  ProgramControl(IPlugBase& plug, IRECT rect, PresetBank& presets);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;
  void textFromTextEntry(const std::string& text) override;

  const IRECT& fileRect() const { return fileRect_; }
  const IRECT& nameRect() const { return nameRect_; }
  const IRECT& previousRect() const { return previousRect_; }
  const IRECT& nextRect() const { return nextRect_; }
  // Where the next file dialog starts, and the names it offers.
  const std::string& startDirectory() const { return startDirectory_; }

private:
  void showPresetList();
  void runFileCommand(int command);
  // The save or open dialog for extension, starting from the shared start directory; the path
  // chosen or "".
  std::string askForFile(EFileAction action, std::string& fileName, const char* extension);

  PresetBank& presets_;
  IPopupMenu fileMenu_;
  IPopupMenu listMenu_;
  std::string startDirectory_;
  std::string presetFileName_ = "Preset";
  std::string bankFileName_ = "Bank";
  IRECT fileRect_, nameRect_, previousRect_, nextRect_;
};
