/*
 * Draws the preset line and turns clicks into preset store calls: the File menu, the preset list,
 * renaming through a text entry, and stepping. Popup menus report their choice through
 * chosenItemIndex, which onMouseDown reads and resets to -1 after opening them. File dialogs share
 * one start directory, while presets and banks each remember their own last file name.
 */
#include "editor/ProgramControl.h"

#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"
#include "kit/IProgramFile.h"
#include "presets/PresetBank.h"

#include <cstdlib>

namespace {
// File dialogs start in the user's home folder (the first dialog; later ones start where the
// last one ended).
std::string homeFolder() {
  // An unset or empty HOME falls back to the root folder.
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}
} // namespace

// The row splits into a 30-pixel File area at the left, the name in the middle, and two 8-pixel
// arrow areas at the right end.
ProgramControl::ProgramControl(IPlugBase& plug, IRECT rect, PresetBank& presets)
    : IControl(plug, rect), presets_(presets), startDirectory_(homeFolder()), fileRect_(rect.L, rect.T, rect.L + 30, rect.B),
      nameRect_(rect.L + 30, rect.T, rect.R - 16, rect.B), previousRect_(rect.R - 16, rect.T, rect.R - 8, rect.B),
      nextRect_(rect.R - 8, rect.T, rect.R, rect.B) {
  dblAsSingleClick_ = true;
  text_ = panel::carlito(14, panel::kSlate, IText::Style::bold, IText::Align::center, IText::Quality::clearType);
  // The order of entries must match FileCommand: five preset entries at 0 to 4, the separator at
  // 5, and the bank entries at 6 to 8.
  for (const char* entry : {"Init", "Save", "Save As...", "Load...", "Delete"}) fileMenu_.addItem(entry);
  fileMenu_.addSeparator();
  for (const char* entry : {"Init Bank", "Save Bank...", "Load Bank..."}) fileMenu_.addItem(entry);
}

void ProgramControl::draw(IGraphics& graphics) {
  graphics.drawText(text_, "File", fileRect_);
  panel::drawFittingText(graphics, text_, presets_.currentName().c_str(), nameRect_, nameRect_);
  // The arrows are drawn only where a step is possible, so none appear when the store holds one
  // preset.
  if (presets_.current() > 0) graphics.drawText(text_, "<", previousRect_);
  if (presets_.current() < presets_.count() - 1) graphics.drawText(text_, ">", nextRect_);
}

void ProgramControl::onMouseDown(int x, int y, const IMouseMod& mod) {
  IGraphics* surface = graphics();
  if (fileRect_.contains(x, y)) {
    if (surface) surface->createIPopupMenu(fileMenu_, fileRect_);
  } else if (nameRect_.contains(x, y)) {
    if (mod.R) {
      if (surface) surface->createTextEntry(*this, text_, nameRect_, presets_.currentName(), kNameEntryLength);
    } else {
      showPresetList();
    }
  } else if (previousRect_.contains(x, y)) {
    presets_.previousPreset();
  } else if (nextRect_.contains(x, y)) {
    presets_.nextPreset();
  }

  // The chosen index is read after the menu call of the same press; resetting it to -1 keeps a
  // later press from choosing again.
  if (listMenu_.chosenItemIndex() != -1) {
    presets_.choosePreset(listMenu_.chosenItemIndex());
    listMenu_.setChosenItemIndex(-1);
  }
  if (int command = fileMenu_.chosenItemIndex(); command != -1) {
    fileMenu_.setChosenItemIndex(-1);
    runFileCommand(command);
  }
  setDirty(false);
}

void ProgramControl::showPresetList() {
  listMenu_.clear();
  for (int k = 0; k < presets_.count(); ++k)
    listMenu_.addItem(presets_.name(k), k == presets_.current() ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
  if (IGraphics* surface = graphics()) surface->createIPopupMenu(listMenu_, nameRect_);
}

void ProgramControl::runFileCommand(int command) {
  IGraphics* surface = graphics();
  switch (command) {
  case kInit:
    presets_.initPreset();
    break;
  case kSave:
    // A new name is added as a preset; an existing name is overwritten only after the user
    // confirms, and nothing happens without a surface.
    if (!presets_.nameExists())
      presets_.addPreset(presets_.currentName());
    else if (surface && surface->showMessageBox("A preset with that name already exists. Do you want to overwrite?", "Warning"))
      presets_.overwritePreset(presets_.currentName());
    break;
  case kSaveAs:
    // An empty path means the dialog was cancelled or no surface exists, and nothing is saved.
    if (std::string path = askForFile(EFileAction::save, presetFileName_, "fxp"); !path.empty())
      saveProgramFile(plug_, path);
    break;
  case kLoad:
    if (std::string path = askForFile(EFileAction::open, presetFileName_, "fxp"); !path.empty())
      loadProgramFile(plug_, path);
    break;
  case kDelete:
    presets_.deletePreset();
    break;
  case kInitBank:
    if (surface && surface->showMessageBox("Will clear any unsaved changes. Are you sure?", "Warning")) presets_.initBank();
    break;
  case kSaveBank:
    if (std::string path = askForFile(EFileAction::save, bankFileName_, "fxb"); !path.empty()) presets_.saveBank(path);
    break;
  case kLoadBank:
    // A file that cannot be opened or is not a bank changes nothing.
    if (std::string path = askForFile(EFileAction::open, bankFileName_, "fxb"); !path.empty()) presets_.loadBankFile(path);
    break;
  // Index 5, the separator, and any unknown index do nothing.
  default:
    break;
  }
}

std::string ProgramControl::askForFile(EFileAction action, std::string& fileName, const char* extension) {
  IGraphics* surface = graphics();
  if (!surface) return {};
  IFileDialogRequest request{action, startDirectory_, fileName, extension};
  std::string path = surface->promptForFile(request);
  // Only a chosen path updates the defaults: the next dialog opens in the folder this one ended
  // in, with the name picked here.
  if (!path.empty()) {
    startDirectory_ = request.directory;
    fileName = request.fileName;
  }
  return path;
}

void ProgramControl::textFromTextEntry(const std::string& text) {
  // The name is cut to 28 characters again, whatever the entry returned.
  presets_.renamePreset(text.substr(0, kNameEntryLength));
  setDirty(false);
}
