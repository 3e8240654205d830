// The standalone program without its window: settings file, audio devices, MIDI ports and the
// one plug-in instance, with the operations the Preferences dialog performs.
#pragma once

#include "app/AudioDevices.h"
#include "app/DeviceSettings.h"
#include "app/MidiPorts.h"
#include "kit/standalone/IPlugStandalone.h"

#include <memory>
#include <string>

class Vandrel;

class StandaloneApp {
public:
  StandaloneApp();
  ~StandaloneApp();

  // Start-up after the single-instance check: settings, plug-in, devices, stream, ports.
  void start();
  // Stops the stream and the ports and destroys the plug-in.
  void shutdown();

  Vandrel& plug() { return *plug_; }
  const std::string& settingsPath() const { return settingsPath_; }
  bool streamRunning() const { return audio_.running(); }
  AudioDevices& audio() { return audio_; }
  MidiPorts& midi() { return *midi_; }

  // The three records: what the dialog edits, what it restores on Cancel, what runs.
  DeviceSettings current;
  DeviceSettings dialogCopy;
  DeviceSettings active;

  // Preferences operations, in the dialog's terms.
  void openPreferences() { dialogCopy = current; }
  void changeDriver(int driver);
  void changeInputDevice(const std::string& name);
  void changeOutputDevice(const std::string& name);
  void changeVectorSizes(const std::string& io, const std::string& signal) { chooseVectorSizes(current, io, signal); }
  void changeSampleRate(const std::string& rate) { current.sampleRate = rate; }
  void changeInput1(int selection);
  void changeOutput1(int selection);
  void changeMidiInput(const std::string& name);
  void changeMidiOutput(const std::string& name);
  bool apply() { return startStream(); }
  void ok();
  void cancel();

  bool startStream();
  void writeSettings();

private:
  void openMidiPorts();
  // With no settings file yet: the first driver whose default device plays, JACK when a server
  // answers, else PulseAudio, else ALSA (kept, and the panel says so, when nothing plays).
  void startOnAWorkingDriver();

  std::string settingsPath_;
  // False while a settings file that was not read whole could not be kept aside.
  bool settingsWritable_ = true;
  AudioDevices audio_;
  std::unique_ptr<Vandrel> plug_;
  std::unique_ptr<IPlugStandalone> shell_;
  std::unique_ptr<MidiPorts> midi_;
};
