// The Preferences dialog's state and rules: what each list offers and shows selected, and what
// each choice changes in the program's current settings. MIDI ports reopen at once; the audio
// stream restarts on "Apply", "OK", or "Cancel" after changes.
#pragma once

#include <string>
#include <vector>

class StandaloneApp;

// One drop-down list as the dialog shows it.
struct ChoiceList {
  std::vector<std::string> items;
  int selected = -1; // -1: nothing selected
  bool enabled = true;
};

struct PreferencesLists {
  ChoiceList driver, audioInput, audioOutput, ioVector, signalVector, sampleRate;
  ChoiceList input1, input2, output1, output2;
  ChoiceList midiInput, midiOutput, midiInputChannel, midiOutputChannel;
  bool monoInput = false;
};

class PreferencesDialog {
public:
  explicit PreferencesDialog(StandaloneApp& app) : app_(app) {}

  // Fills the lists from the current settings and keeps a copy of them for "Cancel".
  void open();
  const PreferencesLists& lists() const { return lists_; }

  // The user's choices, by index into the list concerned.
  void chooseDriver(int index);
  void chooseAudioInput(int index);
  void chooseAudioOutput(int index);
  void chooseIoVector(int index);
  void chooseSignalVector(int index);
  void chooseSampleRate(int index);
  void chooseInput1(int index);
  void chooseInput2(int index);
  void chooseOutput1(int index);
  void chooseOutput2(int index);
  void chooseMidiInput(int index);
  void chooseMidiOutput(int index);
  void chooseMidiInputChannel(int index);
  void chooseMidiOutputChannel(int index);
  void setMonoInput(bool on);

  // "Apply": restarts the stream with the current settings; false when it did not start.
  bool apply();
  // "OK" and "Cancel" end the dialog.
  void ok();
  void cancel();

private:
  void fill();
  void fillVectorSizes();
  void chooseVectorSizes(std::string io, std::string signal);
  void fillChannels(ChoiceList& first, ChoiceList& second, int device, bool input, int firstChannel);

  StandaloneApp& app_;
  PreferencesLists lists_;
};
