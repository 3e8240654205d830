// The Preferences dialog as a kit surface: its drop-down boxes, check box, buttons and group
// frames over the dialog's state. "OK" and "Cancel" mark it finished; the window showing it
// closes it after the event that did so.
#pragma once

#include "app/DialogControls.h"
#include "app/PreferencesDialog.h"
#include "app/ShellPlug.h"
#include "kit/IGraphics.h"

#include <array>

class PreferencesSurface {
public:
  // 223 x 309 dialog units at 1.5 pixels across and 1.625 down.
  static constexpr int kWidth = 335;
  static constexpr int kHeight = 502;

  enum Box {
    driver, audioInput, audioOutput, ioVector, signalVector, sampleRate, input1, input2, output1, output2,
    midiInput, midiOutput, midiInputChannel, midiOutputChannel, boxCount
  };
  enum Button { okButton, applyButton, cancelButton, asioConfigButton, buttonCount };

  explicit PreferencesSurface(PreferencesDialog& dialog);

  IGraphics& graphics() { return graphics_; }
  // Fills the lists and shows them.
  void open();
  bool finished() const { return finished_; }

  const IDropDownBox& box(Box which) const { return *boxes_[which]; }
  const IPushButton& button(Button which) const { return *buttons_[which]; }
  const ICheckBox& monoInput() const { return *monoInput_; }

private:
  void addBox(Box which, IRECT rect, const char* label, int labelWidth, void (PreferencesDialog::*choose)(int));
  void addButton(Button which, IRECT rect, const char* label, void (PreferencesSurface::*press)());
  // Shows the dialog's lists in the controls.
  void show();
  void ok();
  void apply();
  void cancel();

  PreferencesDialog& dialog_;
  ShellPlug plug_;
  IGraphics graphics_;
  std::array<IDropDownBox*, boxCount> boxes_{};
  std::array<IPushButton*, buttonCount> buttons_{};
  ICheckBox* monoInput_ = nullptr;
  bool finished_ = false;
};
