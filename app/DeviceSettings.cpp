/*
 * Holds the device settings record and reads and writes it as a settings.ini text.
 * parseDeviceSettings collects "section.key" values leniently, counts malformed lines, then fills
 * every field from them or from reader defaults. readDeviceSettings checks the file's type and
 * size before loading and parsing it. writeDeviceSettings writes the same keys back, so a written
 * file reads back whole. chooseVectorSizes applies the dialog's vector-size rule.
 */
#include "app/DeviceSettings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

const std::vector<std::string> kIoVectorSizes = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const std::vector<std::string> kSignalVectorSizes = {"16", "32", "64", "128", "256", "512", "1024"};
// Index n names channel n, and index 0 is "all".
const std::vector<std::string> kMidiChannelNames = {"all", "1", "2",  "3",  "4",  "5",  "6",  "7", "8",
                                                    "9",   "10", "11", "12", "13", "14", "15", "16"};

bool DeviceSettings::sameAudio(const DeviceSettings& o) const {
  return driver == o.driver && audioInputDevice == o.audioInputDevice && audioOutputDevice == o.audioOutputDevice &&
         sampleRate == o.sampleRate && ioVectorSize == o.ioVectorSize && signalVectorSize == o.signalVectorSize &&
         input1 == o.input1 && input2 == o.input2 && output1 == o.output1 && output2 == o.output2 &&
         monoInput == o.monoInput;
}

bool DeviceSettings::sameMidi(const DeviceSettings& o) const {
  return midiInputDevice == o.midiInputDevice && midiOutputDevice == o.midiOutputDevice &&
         midiInputChannel == o.midiInputChannel && midiOutputChannel == o.midiOutputChannel;
}

namespace {
// The settings file holds a few lines: anything much larger is not one, and is kept aside.
constexpr size_t kLargestSettingsFile = 1 << 20;

std::string_view trimmed(std::string_view text) {
  // Only blanks, tabs and CR are trimmed: "  a b \r" gives "a b", and an all-blank line gives an
  // empty view.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Section "." key (both lower case) to the last value given.
using Values = std::map<std::string, std::string>;

std::string textValue(const Values& values, const char* key, const char* fallback) {
  auto found = values.find(key);
  std::string value = found == values.end() ? fallback : found->second;
  // Longer texts are cut to 99 characters, whether read from the file or taken from a fallback.
  if (value.size() > kSettingsTextLength) value.resize(kSettingsTextLength);
  return value;
}

// Like the profile reader: the leading decimal digits, 0 when there are none, as a 16-bit value.
uint16_t number(const Values& values, const char* key, unsigned fallback) {
  // strtoul keeps the leading digits ("12ab" gives 12, "x" gives 0), and the cast wraps larger
  // values modulo 65536, so 65537 becomes 1.
  auto found = values.find(key);
  if (found == values.end()) return static_cast<uint16_t>(fallback);
  return static_cast<uint16_t>(std::strtoul(found->second.c_str(), nullptr, 10));
}
} // namespace

SettingsRead parseDeviceSettings(std::string_view text, DeviceSettings& s) {
  Values values;
  std::string section;
  bool whole = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A last line without a newline takes the rest of the text, and the loop then ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = line.find('=');
    // Blank and comment lines are skipped before the checks below, so they never make the result
    // partly.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // A line holding a NUL byte is skipped as a whole and marks the result partly.
    if (line.find('\0') != std::string_view::npos) {
      whole = false;
    } else if (line.front() == '[' && line.back() == ']') {
      // "[ Audio ]" becomes "audio"; keys before any section get the prefix "." (".driver"), which
      // no lookup below reads.
      section = lowered(trimmed(line.substr(1, line.size() - 2)));
    } else if (equals != std::string_view::npos && !trimmed(line.substr(0, equals)).empty()) {
      // "  Driver = 1 " under [audio] stores "1" under "audio.driver"; a line like "=5" with an
      // empty key falls through to partly.
      values[section + "." + lowered(trimmed(line.substr(0, equals)))] = trimmed(line.substr(equals + 1));
    } else {
      whole = false;
    }
  }
  // The reader's defaults differ from a fresh record's: iovs "512" and sigvs "32" instead of
  // "256", and MIDI devices "no input" and "no output" instead of "off".
  s.driver = number(values, "audio.driver", 0);
  s.audioInputDevice = textValue(values, "audio.indev", "Default Device");
  s.audioOutputDevice = textValue(values, "audio.outdev", "Default Device");
  s.input1 = number(values, "audio.in1", 1);
  s.input2 = number(values, "audio.in2", 2);
  s.output1 = number(values, "audio.out1", 1);
  s.output2 = number(values, "audio.out2", 2);
  s.monoInput = number(values, "audio.monoinput", 0);
  s.ioVectorSize = textValue(values, "audio.iovs", "512");
  s.signalVectorSize = textValue(values, "audio.sigvs", "32");
  s.sampleRate = textValue(values, "audio.sr", "44100");
  s.midiInputDevice = textValue(values, "midi.indev", "no input");
  s.midiOutputDevice = textValue(values, "midi.outdev", "no output");
  s.midiInputChannel = number(values, "midi.inchan", 0);
  s.midiOutputChannel = number(values, "midi.outchan", 0);
  return whole ? SettingsRead::whole : SettingsRead::partly;
}

SettingsRead readDeviceSettings(const std::string& path, DeviceSettings& s) {
  std::error_code error;
  // Both filesystem calls report through error instead of throwing; a directory or other
  // non-regular file counts as unreadable.
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return SettingsRead::missing;
  const auto size = std::filesystem::file_size(path, error);
  // Size is checked before the buffer is allocated, so a file over 1 MiB is never loaded.
  if (status.type() != std::filesystem::file_type::regular || error || size > kLargestSettingsFile)
    return SettingsRead::unreadable;
  std::ifstream in(path, std::ios::binary);
  std::string contents(size, '\0');
  // Binary mode keeps CR bytes, which trimmed() then removes from each line.
  if (!in.read(contents.data(), static_cast<std::streamsize>(size))) return SettingsRead::unreadable;
  return parseDeviceSettings(contents, s);
}

bool keepSettingsAside(const std::string& path) { return std::rename(path.c_str(), (path + ".bak").c_str()) == 0; }

bool writeDeviceSettings(const std::string& path, const DeviceSettings& s) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return false;
  out << "[audio]\n"
      << "driver=" << s.driver << "\n"
      << "indev=" << s.audioInputDevice << "\n"
      << "outdev=" << s.audioOutputDevice << "\n"
      << "in1=" << s.input1 << "\n"
      << "in2=" << s.input2 << "\n"
      << "out1=" << s.output1 << "\n"
      << "out2=" << s.output2 << "\n"
      << "monoinput=" << s.monoInput << "\n"
      << "iovs=" << s.ioVectorSize << "\n"
      << "sigvs=" << s.signalVectorSize << "\n"
      << "sr=" << s.sampleRate << "\n"
      << "[midi]\n"
      << "indev=" << s.midiInputDevice << "\n"
      << "outdev=" << s.midiOutputDevice << "\n"
      << "inchan=" << s.midiInputChannel << "\n"
      << "outchan=" << s.midiOutputChannel << "\n";
  return static_cast<bool>(out);
}

void chooseVectorSizes(DeviceSettings& s, const std::string& io, const std::string& signal) {
  // The comparison is numeric: io "64" with signal "128" gives signal "16", while io "1024" with
  // signal "256" keeps both.
  if (std::strtoul(io.c_str(), nullptr, 10) < std::strtoul(signal.c_str(), nullptr, 10)) {
    s.ioVectorSize = io;
    s.signalVectorSize = "16";
    return;
  }
  s.ioVectorSize = io;
  s.signalVectorSize = signal;
}
