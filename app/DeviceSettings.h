// The standalone program's device settings record and its settings.ini file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DeviceSettings {
  uint16_t driver = 0; // 0 ALSA, 1 JACK, 2 PulseAudio
  std::string audioInputDevice = "Default Device";
  std::string audioOutputDevice = "Default Device";
  std::string sampleRate = "44100";
  std::string ioVectorSize = "256";
  std::string signalVectorSize = "256";
  uint16_t input1 = 1;
  uint16_t input2 = 2;
  uint16_t output1 = 1;
  uint16_t output2 = 2;
  uint16_t monoInput = 0;
  std::string midiInputDevice = "off";
  std::string midiOutputDevice = "off";
  uint16_t midiInputChannel = 0;
  uint16_t midiOutputChannel = 0;

  bool sameAudio(const DeviceSettings& o) const;
  bool sameMidi(const DeviceSettings& o) const;
  bool operator==(const DeviceSettings& o) const { return sameAudio(o) && sameMidi(o); }
};

// Texts are fields of 100 bytes: at most 99 characters are kept.
constexpr size_t kSettingsTextLength = 99;

// Reads every key of the file, with the defaults of a missing key (which differ from a fresh
// record's). Returns false, leaving the record untouched, when the file cannot be read.
bool readDeviceSettings(const std::string& path, DeviceSettings& settings);
// Rewrites the whole file in the fixed key order.
bool writeDeviceSettings(const std::string& path, const DeviceSettings& settings);

extern const std::vector<std::string> kIoVectorSizes;
extern const std::vector<std::string> kSignalVectorSizes;
extern const std::vector<std::string> kMidiChannelNames;

// The vector-size rule of the Preferences dialog: a signal vector larger than the IO vector
// becomes "16" (and the dialog clears its selection).
void chooseVectorSizes(DeviceSettings& settings, const std::string& ioVectorSize, const std::string& signalVectorSize);
