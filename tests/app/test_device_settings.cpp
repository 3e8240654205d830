/*
 * Tests the device settings file. They check that every key is written in a fixed order and reads
 * back unchanged, that missing keys take the reader's own defaults, and that hand edits are parsed
 * leniently. They also check that long names are cut, that audio and MIDI equality are compared
 * separately, and the vector size rule. Files go in a per-process folder under the system
 * temporary directory.
 */
#include "app/DeviceSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
// The folder is named by process id, so concurrent test runs use separate files; it is created on
// each call and reused.
std::string tempFile(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("ostrel-app-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}
// Gives empty text for a file that cannot be opened.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
} // namespace

TEST(DeviceSettings, FileIsWrittenInFullInTheFixedOrder) {
  DeviceSettings s;
  std::string path = tempFile("order.ini");
  ASSERT_TRUE(writeDeviceSettings(path, s));
  // The full file expected for a default DeviceSettings: every key, in this order, with its value.
  EXPECT_EQ(slurp(path), "[audio]\ndriver=0\nindev=Default Device\noutdev=Default Device\nin1=1\nin2=2\nout1=1\n"
                         "out2=2\nmonoinput=0\niovs=256\nsigvs=256\nsr=44100\n[midi]\nindev=off\noutdev=off\n"
                         "inchan=0\noutchan=0\n");
  DeviceSettings back;
  // Changed before reading, so the comparison shows the reader replaced it.
  back.driver = 2;
  ASSERT_EQ(readDeviceSettings(path, back), SettingsRead::whole);
  EXPECT_EQ(back, s);
}

TEST(DeviceSettings, MissingKeysTakeTheFileDefaultsNotTheFreshOnes) {
  std::string path = tempFile("partial.ini");
  std::ofstream(path) << "[audio]\ndriver=1\nsr=48000\n";
  DeviceSettings s;
  ASSERT_EQ(readDeviceSettings(path, s), SettingsRead::whole);
  EXPECT_EQ(s.driver, 1);
  EXPECT_EQ(s.sampleRate, "48000");
  // Keys absent from the file take values that differ from a fresh DeviceSettings: vectors 512 and
  // 32, and "no input" and "no output" for MIDI.
  EXPECT_EQ(s.ioVectorSize, "512");
  EXPECT_EQ(s.signalVectorSize, "32");
  EXPECT_EQ(s.midiInputDevice, "no input");
  EXPECT_EQ(s.midiOutputDevice, "no output");
  EXPECT_EQ(s.input2, 2);
  DeviceSettings untouched;
  // A missing file and a folder give separate results, and neither changes the settings passed in.
  EXPECT_EQ(readDeviceSettings(tempFile("does-not-exist.ini"), untouched), SettingsRead::missing);
  std::filesystem::create_directories(tempFile("a-folder.ini"));
  EXPECT_EQ(readDeviceSettings(tempFile("a-folder.ini"), untouched), SettingsRead::unreadable);
  EXPECT_EQ(untouched, DeviceSettings{});
}

// Hand edits are read as a profile file reads them; only a line that is no setting at all makes
// the file "partly" read (and the program then keeps it aside before rewriting it).
TEST(DeviceSettings, HandEditsAreReadLeniently) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    const char* sampleRate;
    const char* midiInput;
    SettingsRead read;
  };
  // Section and key names match regardless of case, spaces and CR are trimmed, and ";" and "#"
  // lines are comments. A key before any section is ignored. The value runs from the first "=" to
  // the line's end. A key without "=", an empty key or a zero byte makes the read partial and is
  // skipped.
  const Case cases[] = {
      {"[audio]\nsr=48000\nsr=96000\n", "96000", "no input", SettingsRead::whole}, // the last value counts
      {"[Audio]\r\n  SR = 48000 \r\n[MIDI]\r\nInDev=Port 1\r\n", "48000", "Port 1", SettingsRead::whole},
      {"; my settings\n# tried 96000\n[audio]\n\nsr=48000", "48000", "no input", SettingsRead::whole},
      {"sr=48000\n[midi]\nindev=a=b\n", "44100", "a=b", SettingsRead::whole}, // a key before any section
      {"[audio]\nsr 48000\nsr=22050\n", "22050", "no input", SettingsRead::partly},
      {"[audio]\n=48000\n", "44100", "no input", SettingsRead::partly},
      {"[audio]\nsr=4\0\n"sv, "44100", "no input", SettingsRead::partly},
  };
  for (const Case& c : cases) {
    DeviceSettings s;
    EXPECT_EQ(parseDeviceSettings(c.text, s), c.read) << c.text;
    EXPECT_EQ(s.sampleRate, c.sampleRate) << c.text;
    EXPECT_EQ(s.midiInputDevice, c.midiInput) << c.text;
  }
}

TEST(DeviceSettings, LongNamesAreCutAndEqualityIsSplitByPart) {
  std::string path = tempFile("long.ini");
  // 300 characters, which the reader cuts to kSettingsTextLength.
  std::ofstream(path) << "[audio]\noutdev=" << std::string(300, 'x') << "\n[midi]\ninchan=3\n";
  DeviceSettings s;
  ASSERT_EQ(readDeviceSettings(path, s), SettingsRead::whole);
  EXPECT_EQ(s.audioOutputDevice.size(), kSettingsTextLength);
  DeviceSettings a, b;
  b.midiInputChannel = 3;
  // A different MIDI channel leaves the audio part equal.
  EXPECT_TRUE(a.sameAudio(b));
  EXPECT_FALSE(a.sameMidi(b));
}

TEST(DeviceSettings, SignalVectorLargerThanIoVectorBecomes16) {
  DeviceSettings s;
  // 256 is larger than 128, so the signal vector becomes 16; 64 fits within 1024 and stays.
  chooseVectorSizes(s, "128", "256");
  EXPECT_EQ(s.ioVectorSize, "128");
  EXPECT_EQ(s.signalVectorSize, "16");
  chooseVectorSizes(s, "1024", "64");
  EXPECT_EQ(s.signalVectorSize, "64");
}
