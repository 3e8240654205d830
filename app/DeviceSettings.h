// The standalone program's device settings record and its settings.ini file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// What reading the settings file found.
enum class SettingsRead {
  missing,    // no file: the record is untouched
  whole,      // every line understood
  partly,     // some lines were neither a section, a key, a comment nor blank, and were skipped
  unreadable, // the file exists but cannot be read: the record is untouched
};

// Reads the file leniently, as a profile file is read: section and key names ignore letter case
// and surrounding blanks, lines starting with ';' or '#' are comments, and the last value of a key
// that appears twice counts. Every key takes its value, or the default of a missing key (which
// differs from a fresh record's).
SettingsRead readDeviceSettings(const std::string& path, DeviceSettings& settings);
SettingsRead parseDeviceSettings(std::string_view text, DeviceSettings& settings);

// A file that was not read whole is the user's: before the program rewrites it, it moves to
// path + ".bak" (replacing an older one). False when it cannot, and then it must not be rewritten.
bool keepSettingsAside(const std::string& path);
// Rewrites the whole file in the fixed key order.
bool writeDeviceSettings(const std::string& path, const DeviceSettings& settings);

extern const std::vector<std::string> kIoVectorSizes;
extern const std::vector<std::string> kSignalVectorSizes;
extern const std::vector<std::string> kMidiChannelNames;

// The vector-size rule of the Preferences dialog: a signal vector larger than the IO vector
// becomes "16" (and the dialog clears its selection).
void chooseVectorSizes(DeviceSettings& settings, const std::string& ioVectorSize, const std::string& signalVectorSize);
