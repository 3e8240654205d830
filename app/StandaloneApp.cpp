/*
 * Owns the standalone program's running state: the settings file, the audio devices, the plug-in
 * with its standalone shell, and the MIDI ports. start() runs first and works in a fixed order:
 * settings, plug-in, shell, stream, ports. The shell is built on the plug-in, and the ports take
 * the shell and the driver's JACK session. Preferences edits change current; startStream copies
 * current to active once the stream starts, and cancel restores current from dialogCopy. On each
 * driver change the MIDI ports are destroyed first and rebuilt for the new driver.
 */
#include "app/StandaloneApp.h"

#include "core/Paths.h"
#include "core/Vandrel.h"
#include "editor/BuildEditor.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {
std::mutex creationLock; // plug-in objects are created one at a time in a process
} // namespace

StandaloneApp::StandaloneApp() = default;

StandaloneApp::~StandaloneApp() { shutdown(); }

void StandaloneApp::start() {
  // A missing folder is only reported; start-up goes on.
  if (!createUserFolder()) std::printf("could not create the settings folder %s\n", userFolder().c_str());
  settingsPath_ = userFilePath("settings.ini");
  const SettingsRead read = readDeviceSettings(settingsPath_, current);
  if (read == SettingsRead::partly || read == SettingsRead::unreadable) {
    // A file read only partly is moved aside before the write below so its content survives; if
    // that fails, settingsWritable_ turns false and no write replaces it.
    settingsWritable_ = keepSettingsAside(settingsPath_);
    if (settingsWritable_)
      std::printf("%s could not be read whole: kept as %s.bak\n", settingsPath_.c_str(), settingsPath_.c_str());
    else
      std::printf("%s could not be read whole nor kept aside: it is left as it is\n", settingsPath_.c_str());
  }
  // Writes current back right away, which creates the file on a first run.
  writeSettings();
  {
    // The lock covers both creating the plug-in and attaching its editor.
    std::lock_guard<std::mutex> lock(creationLock);
    plug_ = std::make_unique<Vandrel>();
    attachEditor(*plug_);
  }
  shell_ = std::make_unique<IPlugStandalone>(*plug_);
  if (read == SettingsRead::missing) {
    startOnAWorkingDriver();
  } else {
    audio_.selectDriver(current.driver);
    startStream();
  }
  // Created after the driver is selected, because the ports take that driver and its JACK session.
  midi_ = std::make_unique<MidiPorts>(current.driver, *shell_, &current.midiInputChannel, audio_.jackSession());
  // The callback checks midi_ because the ports are reset and rebuilt on driver changes and
  // Cancel, while the shell keeps this callback.
  shell_->setMidiOutput(
      [this](const std::vector<unsigned char>& bytes) {
        if (midi_) midi_->send(bytes);
      },
      &current.midiOutputChannel);
  openMidiPorts();
}

void StandaloneApp::startOnAWorkingDriver() {
  // fresh holds the settings as read, so each try starts from the same record and a total failure
  // restores it.
  const DeviceSettings fresh = current;
  const std::vector<std::string> names = AudioDevices::driverNames();
  // Drivers are tried in the order 1, 2, 0; with only two driver names, driver 2 is skipped.
  for (int driver : {1, 2, 0}) {
    if (driver >= static_cast<int>(names.size())) continue; // a back end this RtAudio lacks
    current = fresh;
    current.driver = static_cast<uint16_t>(driver);
    audio_.selectDriver(driver);
    // A JACK server plays at its own rate only.
    const int output = audio_.deviceFor(current.audioOutputDevice, false);
    // No rates are offered when the output device is missing.
    const std::vector<unsigned> rates = output < 0 ? std::vector<unsigned>{} : audio_.commonSampleRates(output, output);
    // If 44100 is not offered, the first offered rate is stored, e.g. "48000" for a device
    // offering only 48000; an empty list keeps the stored rate.
    if (!rates.empty() && std::find(rates.begin(), rates.end(), 44100u) == rates.end())
      current.sampleRate = std::to_string(rates.front());
    if (startStream()) {
      std::printf("no settings yet: playing through %s\n", names[driver].c_str());
      writeSettings();
      return;
    }
  }
  current = fresh;
  audio_.selectDriver(current.driver);
  std::printf("no settings yet, and neither JACK, PulseAudio nor ALSA's default device plays\n");
}

void StandaloneApp::shutdown() {
  // The stream stops before the ports, the audio devices, the shell and the plug-in are released,
  // in that order.
  audio_.stop();
  midi_.reset();
  audio_.close();
  shell_.reset();
  plug_.reset();
}

void StandaloneApp::writeSettings() {
  if (!settingsWritable_) return;
  if (!writeDeviceSettings(settingsPath_, current))
    std::printf("could not write the settings file %s\n", settingsPath_.c_str());
}

void StandaloneApp::openMidiPorts() {
  bool rewrite = false;
  // A port that fails to open is stored as "off", and one write covers both ports.
  if (!midi_->openInput(current.midiInputDevice)) {
    current.midiInputDevice = "off";
    rewrite = true;
  }
  if (!midi_->openOutput(current.midiOutputDevice)) {
    current.midiOutputDevice = "off";
    rewrite = true;
  }
  if (rewrite) writeSettings();
}

bool StandaloneApp::startStream() {
  if (!audio_.start(current, *shell_)) return false;
  // active records only settings that actually started; ok() compares against it.
  active = current;
  return true;
}

void StandaloneApp::changeDriver(int driver) {
  midi_.reset(); // its ports may belong to the JACK client the driver change closes
  current.driver = static_cast<uint16_t>(driver);
  audio_.selectDriver(driver);
  // Each direction takes the first device listed, and an empty list stores an empty name.
  auto nameAt = [this](const std::vector<int>& list) {
    return list.empty() ? std::string() : audio_.allNames()[list.front()];
  };
  current.audioInputDevice = nameAt(audio_.inputDevices());
  current.audioOutputDevice = nameAt(audio_.outputDevices());
  // Output channels return to 1 and 2; the input channels keep their values here.
  current.output1 = 1;
  current.output2 = 2;
  midi_ = std::make_unique<MidiPorts>(driver, *shell_, &current.midiInputChannel, audio_.jackSession());
  openMidiPorts();
}

void StandaloneApp::changeInputDevice(const std::string& name) {
  current.audioInputDevice = name;
  current.input1 = 1;
  current.input2 = 2;
}

void StandaloneApp::changeOutputDevice(const std::string& name) {
  current.audioOutputDevice = name;
  current.output1 = 1;
  current.output2 = 2;
}

void StandaloneApp::changeInput1(int selection) {
  // Selection is 0-based and channels are 1-based, with the second channel above the first:
  // selection 2 gives channels 3 and 4.
  current.input1 = static_cast<uint16_t>(selection + 1);
  current.input2 = static_cast<uint16_t>(selection + 2);
}

void StandaloneApp::changeOutput1(int selection) {
  current.output1 = static_cast<uint16_t>(selection + 1);
  current.output2 = static_cast<uint16_t>(selection + 2);
}

void StandaloneApp::changeMidiInput(const std::string& name) {
  current.midiInputDevice = name;
  openMidiPorts();
}

void StandaloneApp::changeMidiOutput(const std::string& name) {
  current.midiOutputDevice = name;
  openMidiPorts();
}

void StandaloneApp::ok() {
  // A driver change closes the stream: settings chosen back to the running ones still restart it.
  if (!(current == active) || !audio_.running()) startStream();
  writeSettings();
}

void StandaloneApp::cancel() {
  // With no audio or MIDI change there is nothing to restore; a stopped stream is started again.
  if (current.sameAudio(dialogCopy) && current.sameMidi(dialogCopy)) {
    if (!audio_.running()) startStream();
    return;
  }
  // Otherwise the copy is restored, and the driver, MIDI ports and stream are rebuilt as after a
  // driver change.
  current = dialogCopy;
  midi_.reset();
  audio_.selectDriver(current.driver);
  midi_ = std::make_unique<MidiPorts>(current.driver, *shell_, &current.midiInputChannel, audio_.jackSession());
  openMidiPorts();
  startStream();
}
