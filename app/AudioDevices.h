// The audio device side of the standalone program: the driver's RtAudio object, the three device
// lists and the stream that drives the plug-in.
#pragma once

#include "app/DeviceSettings.h"

#include <memory>
#include <string>
#include <vector>

class RtAudio;
class IPlugStandalone;
class JackSession;

class AudioDevices {
public:
  AudioDevices();
  ~AudioDevices();

  // The driver names the Preferences dialog offers, by driver index: 0 ALSA, 1 JACK,
  // 2 PulseAudio, for the back ends this RtAudio was built with.
  static std::vector<std::string> driverNames();
  // Driver 1 (JACK) plays and records on one device, like a low-latency driver.
  static bool inputFollowsOutput(int driver) { return driver == 1; }

  // Recreates the RtAudio object for a driver and probes its devices; the JACK driver also opens
  // the program's own JACK client, which plays the stream.
  void selectDriver(int driver);
  void probe();

  const std::vector<std::string>& allNames() const { return allNames_; }
  const std::vector<int>& inputDevices() const { return inputDevices_; }
  const std::vector<int>& outputDevices() const { return outputDevices_; }
  int channelCount(int device, bool input) const;
  // Rates supported by both devices, in the input device's order.
  std::vector<unsigned> commonSampleRates(int inputDevice, int outputDevice) const;
  int indexOf(const std::string& name) const;
  // The device a settings name stands for: "Default Device" (the fresh settings' name) is the
  // driver's own default device; -1 when no device has the name.
  int deviceFor(const std::string& name, bool input) const;

  // Opens and starts the stream for the settings, restarting a running one. Prints what it tries
  // and any error; returns false when nothing runs.
  bool start(const DeviceSettings& settings, IPlugStandalone& shell);
  void stop();
  void close();
  bool running() const;
  // The program's JACK client while the JACK driver is chosen and a server answers.
  JackSession* jackSession() const { return jack_.get(); }

private:
  static int callback(void* output, void* input, unsigned int frames, double time, unsigned int status,
                      void* user);

  std::unique_ptr<RtAudio> audio_;
  std::unique_ptr<JackSession> jack_;
  int driver_ = 0;
  std::vector<std::string> allNames_;
  std::vector<int> inputDevices_;
  std::vector<int> outputDevices_;
  IPlugStandalone* shell_ = nullptr;
  bool monoInput_ = false;
};
