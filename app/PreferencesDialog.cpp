/*
 * Builds each drop-down list of the Preferences dialog from the app's current settings and turns
 * each choice into a change of those settings. Choices that can alter what other lists offer
 * (driver, devices, first channels, MIDI ports) call a StandaloneApp change method and then fill()
 * again. Sample rate, MIDI channels and mono input update only their own entry, and vector sizes
 * refill only the two size lists. An index outside its list is ignored, so a stale or -1 index
 * changes nothing. open() must run before the lists are shown: it refreshes MIDI port names,
 * fills, and has the app keep the copy that Cancel restores.
 */
#include "app/PreferencesDialog.h"

#include "app/StandaloneApp.h"

#include <algorithm>

namespace {
// Returns -1 when the text is absent, which is also ChoiceList's "nothing selected", so a stored
// value missing from a list shows no selection.
int position(const std::vector<std::string>& items, const std::string& text) {
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

int position(const std::vector<int>& devices, int device) {
  auto it = std::find(devices.begin(), devices.end(), device);
  return it == devices.end() ? -1 : static_cast<int>(it - devices.begin());
}

bool inRange(const ChoiceList& list, int index) {
  return index >= 0 && index < static_cast<int>(list.items.size());
}

// "1" to count.
std::vector<std::string> numbers(int count) {
  // numbers(3) gives "1","2","3"; numbers(0) and numbers(-1) give an empty list, which is what
  // fillChannels gets for a device with no channels.
  std::vector<std::string> texts;
  for (int n = 1; n <= count; ++n) texts.push_back(std::to_string(n));
  return texts;
}
} // namespace

void PreferencesDialog::open() {
  app_.midi().refreshNames();
  fill();
  app_.openPreferences();
}

void PreferencesDialog::fill() {
  DeviceSettings& s = app_.current;
  AudioDevices& audio = app_.audio();

  lists_.driver.items = AudioDevices::driverNames();
  // A stored driver index past the end of driverNames() leaves the list unselected instead of out
  // of range.
  lists_.driver.selected = inRange(lists_.driver, s.driver) ? s.driver : -1;

  // Looks each device index up in allNames(), so item i of a list matches entry i of
  // inputDevices() or outputDevices().
  auto names = [&audio](const std::vector<int>& devices) {
    std::vector<std::string> texts;
    for (int device : devices) texts.push_back(audio.allNames()[device]);
    return texts;
  };
  // The low-latency driver records from the device it plays on.
  bool inputFollows = AudioDevices::inputFollowsOutput(s.driver);
  // A negative device index is treated as no device below: both channel lists and the sample-rate
  // list come out empty.
  int outputDevice = audio.deviceFor(s.audioOutputDevice, false);
  int inputDevice = inputFollows ? outputDevice : audio.deviceFor(s.audioInputDevice, true);
  // When input follows output, the list is disabled and its selection is the output device's
  // position among the inputs, or -1 if that device is not an input.
  lists_.audioInput = {names(audio.inputDevices()), position(audio.inputDevices(), inputDevice), !inputFollows};
  lists_.audioOutput = {names(audio.outputDevices()), position(audio.outputDevices(), outputDevice), true};
  fillChannels(lists_.input1, lists_.input2, inputDevice, true, s.input1);
  fillChannels(lists_.output1, lists_.output2, outputDevice, false, s.output1);

  // Only rates both devices share are offered; the stored rate is text, so it is matched by
  // string, e.g. "48000".
  lists_.sampleRate.items.clear();
  if (inputDevice >= 0 && outputDevice >= 0)
    for (unsigned rate : audio.commonSampleRates(inputDevice, outputDevice))
      lists_.sampleRate.items.push_back(std::to_string(rate));
  lists_.sampleRate.selected = position(lists_.sampleRate.items, s.sampleRate);

  fillVectorSizes();
  lists_.monoInput = s.monoInput != 0;

  // A port name that names no port becomes "off", and the file keeps that.
  bool rewrite = false;
  // If neither the stored name nor "off" is in ports, selected stays -1, but the name is still set
  // to "off" and the file rewritten.
  auto port = [&rewrite](ChoiceList& list, const std::vector<std::string>& ports, std::string& name) {
    list.items = ports;
    list.selected = position(ports, name);
    if (list.selected < 0) {
      name = "off";
      list.selected = position(ports, name);
      rewrite = true;
    }
  };
  port(lists_.midiInput, app_.midi().inputNames(), s.midiInputDevice);
  port(lists_.midiOutput, app_.midi().outputNames(), s.midiOutputDevice);
  // Writing only after a change keeps an ordinary open from touching the settings file.
  if (rewrite) app_.writeSettings();
  // A stored channel above 16 shows no selection; otherwise the stored value is used directly as
  // the index into kMidiChannelNames.
  lists_.midiInputChannel = {kMidiChannelNames, s.midiInputChannel <= 16 ? s.midiInputChannel : -1, true};
  lists_.midiOutputChannel = {kMidiChannelNames, s.midiOutputChannel <= 16 ? s.midiOutputChannel : -1, true};
}

void PreferencesDialog::fillVectorSizes() {
  // Sizes are stored as text and matched by string against the fixed lists.
  lists_.ioVector = {kIoVectorSizes, position(kIoVectorSizes, app_.current.ioVectorSize), true};
  lists_.signalVector = {kSignalVectorSizes, position(kSignalVectorSizes, app_.current.signalVectorSize), true};
}

// The first channel of a pair runs to the last but one, so the second always exists.
void PreferencesDialog::fillChannels(ChoiceList& first, ChoiceList& second, int device, bool input, int firstChannel) {
  // With 4 channels the first list offers "1" to "3" and the second "1" to "4"; stored channels
  // are 1-based, so a stored 3 selects index 2.
  int channels = device >= 0 ? app_.audio().channelCount(device, input) : 0;
  first.items = numbers(channels - 1);
  second.items = numbers(channels);
  first.selected = inRange(first, firstChannel - 1) ? firstChannel - 1 : -1;
  int secondChannel = input ? app_.current.input2 : app_.current.output2;
  second.selected = inRange(second, secondChannel - 1) ? secondChannel - 1 : -1;
}

// Refills because a new driver brings new device lists, names and channel counts.
void PreferencesDialog::chooseDriver(int index) {
  if (!inRange(lists_.driver, index)) return;
  app_.changeDriver(index);
  fill();
}

void PreferencesDialog::chooseAudioInput(int index) {
  // A disabled input list, meaning the input follows the output, ignores choices.
  if (!lists_.audioInput.enabled || !inRange(lists_.audioInput, index)) return;
  app_.changeInputDevice(lists_.audioInput.items[index]);
  fill();
}

void PreferencesDialog::chooseAudioOutput(int index) {
  if (!inRange(lists_.audioOutput, index)) return;
  app_.changeOutputDevice(lists_.audioOutput.items[index]);
  fill();
}

void PreferencesDialog::chooseIoVector(int index) {
  // Pairs the chosen IO size with the stored signal size.
  if (inRange(lists_.ioVector, index)) chooseVectorSizes(lists_.ioVector.items[index], app_.current.signalVectorSize);
}

void PreferencesDialog::chooseSignalVector(int index) {
  if (inRange(lists_.signalVector, index)) chooseVectorSizes(app_.current.ioVectorSize, lists_.signalVector.items[index]);
}

// The other size is the stored one, not the other list's selection, which may be cleared. Both are
// copies: the stored ones change below.
void PreferencesDialog::chooseVectorSizes(std::string io, std::string signal) {
  // changeVectorSizes may store something other than what was asked, so the lists are read back
  // from the stored sizes.
  app_.changeVectorSizes(io, signal);
  fillVectorSizes();
  // A signal vector larger than the IO vector became "16"; the list shows no choice for it.
  if (app_.current.signalVectorSize != signal) lists_.signalVector.selected = -1;
}

void PreferencesDialog::chooseSampleRate(int index) {
  if (!inRange(lists_.sampleRate, index)) return;
  app_.changeSampleRate(lists_.sampleRate.items[index]);
  // Only this list's selection changes; no other list depends on the rate.
  lists_.sampleRate.selected = index;
}

void PreferencesDialog::chooseInput1(int index) {
  if (!inRange(lists_.input1, index)) return;
  // changeInput1 also sets the second channel to the next one, so the refill shows both.
  app_.changeInput1(index);
  fill();
}

// The second channel follows the first; choosing it on its own changes nothing.
void PreferencesDialog::chooseInput2(int) {}

void PreferencesDialog::chooseOutput1(int index) {
  if (!inRange(lists_.output1, index)) return;
  app_.changeOutput1(index);
  fill();
}

void PreferencesDialog::chooseOutput2(int) {}

void PreferencesDialog::chooseMidiInput(int index) {
  if (!inRange(lists_.midiInput, index)) return;
  // Opening the port may fail and store "off" instead; the refill shows what is now stored.
  app_.changeMidiInput(lists_.midiInput.items[index]);
  fill();
}

void PreferencesDialog::chooseMidiOutput(int index) {
  if (!inRange(lists_.midiOutput, index)) return;
  app_.changeMidiOutput(lists_.midiOutput.items[index]);
  fill();
}

void PreferencesDialog::chooseMidiInputChannel(int index) {
  if (!inRange(lists_.midiInputChannel, index)) return;
  // The index itself is stored as the channel, matching how fill() selects it.
  app_.current.midiInputChannel = static_cast<uint16_t>(index);
  lists_.midiInputChannel.selected = index;
}

void PreferencesDialog::chooseMidiOutputChannel(int index) {
  if (!inRange(lists_.midiOutputChannel, index)) return;
  app_.current.midiOutputChannel = static_cast<uint16_t>(index);
  lists_.midiOutputChannel.selected = index;
}

void PreferencesDialog::setMonoInput(bool on) {
  // Stored as 0 or 1.
  app_.current.monoInput = on ? 1 : 0;
  lists_.monoInput = on;
}

bool PreferencesDialog::apply() { return app_.apply(); }

void PreferencesDialog::ok() { app_.ok(); }

void PreferencesDialog::cancel() {
  app_.cancel();
  // Refills so the lists show whatever settings the app's cancel leaves current.
  fill();
}
