/*
 * Lays out the Preferences dialog's controls on a fixed pixel grid and connects them to a
 * PreferencesDialog. Each drop-down box forwards its chosen index to a PreferencesDialog member
 * and then calls show(). show() copies every list's items, selection and enabled state back into
 * all boxes, so a choice that refills other lists shows at once. boxes_ and show()'s table are
 * both ordered by the Box enum, which ties box i to list i. OK and Cancel set finished_; Apply
 * leaves the dialog open and redisplays it.
 */
#include "app/PreferencesSurface.h"

#include <memory>

namespace {
// Rows start 28 pixels apart and are 22 high, leaving 6 pixels between them.
constexpr int kLeft = 18, kRight = 317, kRowHeight = 22, kRowStep = 28;
constexpr int kLabelWidth = 118;

IRECT row(int top) { return {kLeft, top, kRight, top + kRowHeight}; }
// The left or right half of a row, for the channel pairs.
IRECT half(int top, bool right) {
  // With kLeft 18 and kRight 317 the middle is 167, so the halves span 18 to 161 and 173 to 317,
  // 12 pixels apart.
  int middle = (kLeft + kRight) / 2;
  return right ? IRECT(middle + 6, top, kRight, top + kRowHeight) : IRECT(kLeft, top, middle - 6, top + kRowHeight);
}
} // namespace

PreferencesSurface::PreferencesSurface(PreferencesDialog& dialog)
    : dialog_(dialog), graphics_(plug_, kWidth, kHeight) {
  graphics_.attachPanelBackground(dialog::kFace);
  graphics_.handleMouseOver(true);

  graphics_.attachControl(std::make_unique<IGroupFrame>(plug_, IRECT(8, 6, 327, 292), "Audio Device Settings"));
  // top advances by kRowStep before each later row: 56, 84, 112, 140, 168, then the channel pairs
  // at 196 and 224.
  int top = 28;
  addBox(driver, row(top), "Driver Type", kLabelWidth, &PreferencesDialog::chooseDriver);
  addBox(audioInput, row(top += kRowStep), "Input Device", kLabelWidth, &PreferencesDialog::chooseAudioInput);
  addBox(audioOutput, row(top += kRowStep), "Output Device", kLabelWidth, &PreferencesDialog::chooseAudioOutput);
  addBox(ioVector, row(top += kRowStep), "IO Vector Size", kLabelWidth, &PreferencesDialog::chooseIoVector);
  addBox(signalVector, row(top += kRowStep), "Signal Vector Size", kLabelWidth, &PreferencesDialog::chooseSignalVector);
  addBox(sampleRate, row(top += kRowStep), "Sampling Rate", kLabelWidth, &PreferencesDialog::chooseSampleRate);
  constexpr int kPairLabel = 82;
  addBox(input1, half(top += kRowStep, false), "Input 1 (L)", kPairLabel, &PreferencesDialog::chooseInput1);
  addBox(input2, half(top, true), "Input 2 (R)", kPairLabel, &PreferencesDialog::chooseInput2);
  addBox(output1, half(top += kRowStep, false), "Output 1 (L)", kPairLabel, &PreferencesDialog::chooseOutput1);
  addBox(output2, half(top, true), "Output 2 (R)", kPairLabel, &PreferencesDialog::chooseOutput2);
  // The two extra pixels set the mono row a little apart; it sits at 254.
  top += kRowStep + 2;
  auto mono = std::make_unique<ICheckBox>(plug_, half(top, false), "Mono Input",
                                          [this](bool on) { dialog_.setMonoInput(on); });
  // The raw pointer is taken before the unique_ptr is moved into graphics_; show() uses it later.
  monoInput_ = mono.get();
  graphics_.attachControl(std::move(mono));
  // There is no driver control panel to open on this system.
  addButton(asioConfigButton, IRECT(kRight - 110, top - 1, kRight, top + 24), "ASIO Config...", nullptr);
  buttons_[asioConfigButton]->grayOut(true);

  graphics_.attachControl(std::make_unique<IGroupFrame>(plug_, IRECT(8, 300, 327, 442), "MIDI Device Settings"));
  // MIDI rows start 22 pixels below their frame's top, as the audio rows do.
  top = 322;
  addBox(midiInput, row(top), "Input Device", kLabelWidth, &PreferencesDialog::chooseMidiInput);
  addBox(midiOutput, row(top += kRowStep), "Output Device", kLabelWidth, &PreferencesDialog::chooseMidiOutput);
  addBox(midiInputChannel, row(top += kRowStep), "Input Channel", kLabelWidth, &PreferencesDialog::chooseMidiInputChannel);
  addBox(midiOutputChannel, row(top += kRowStep), "Output Channel", kLabelWidth,
         &PreferencesDialog::chooseMidiOutputChannel);

  constexpr int kButtonTop = 458, kButtonWidth = 82, kButtonGap = 8;
  // Buttons are placed right to left from the frames' right edge: Cancel at 245 to 327, Apply at
  // 155 to 237, OK at 65 to 147.
  int right = 327;
  addButton(cancelButton, IRECT(right - kButtonWidth, kButtonTop, right, kButtonTop + 26), "Cancel",
            &PreferencesSurface::cancel);
  right -= kButtonWidth + kButtonGap;
  addButton(applyButton, IRECT(right - kButtonWidth, kButtonTop, right, kButtonTop + 26), "Apply",
            &PreferencesSurface::apply);
  right -= kButtonWidth + kButtonGap;
  addButton(okButton, IRECT(right - kButtonWidth, kButtonTop, right, kButtonTop + 26), "OK", &PreferencesSurface::ok);
}

void PreferencesSurface::addBox(Box which, IRECT rect, const char* label, int labelWidth,
                                void (PreferencesDialog::*choose)(int)) {
  // Calls the dialog member through the pointer, then redisplays every box, because a choice such
  // as the driver refills many lists.
  auto box = std::make_unique<IDropDownBox>(plug_, rect, label, labelWidth, [this, choose](int index) {
    (dialog_.*choose)(index);
    show();
  });
  boxes_[which] = box.get();
  graphics_.attachControl(std::move(box));
}

void PreferencesSurface::addButton(Button which, IRECT rect, const char* label, void (PreferencesSurface::*press)()) {
  auto button = std::make_unique<IPushButton>(plug_, rect, label, [this, press] {
    // press is null for the ASIO button; this check keeps it from calling through a null member
    // pointer.
    if (press) (this->*press)();
  });
  buttons_[which] = button.get();
  graphics_.attachControl(std::move(button));
}

void PreferencesSurface::open() {
  // Cleared first, so a reopened dialog is not reported finished from the last OK or Cancel.
  finished_ = false;
  dialog_.open();
  show();
}

void PreferencesSurface::show() {
  const PreferencesLists& lists = dialog_.lists();
  // Must follow the Box enum order exactly, because shown[i] is the list for boxes_[i].
  const ChoiceList* shown[boxCount] = {
      &lists.driver,  &lists.audioInput, &lists.audioOutput, &lists.ioVector,   &lists.signalVector,
      &lists.sampleRate, &lists.input1,  &lists.input2,      &lists.output1,    &lists.output2,
      &lists.midiInput, &lists.midiOutput, &lists.midiInputChannel, &lists.midiOutputChannel};
  for (int i = 0; i < boxCount; ++i) {
    boxes_[i]->setItems(shown[i]->items, shown[i]->selected);
    boxes_[i]->grayOut(!shown[i]->enabled);
  }
  monoInput_->setChecked(lists.monoInput);
}

void PreferencesSurface::ok() {
  dialog_.ok();
  finished_ = true;
}

void PreferencesSurface::apply() {
  dialog_.apply();
  // show() runs after apply, so the boxes reflect the settings as they now stand.
  show();
}

void PreferencesSurface::cancel() {
  dialog_.cancel();
  finished_ = true;
}
