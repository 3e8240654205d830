#include "app/DeviceSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::string tempFile(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("ostrel-app-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}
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
  EXPECT_EQ(slurp(path), "[audio]\ndriver=0\nindev=Default Device\noutdev=Default Device\nin1=1\nin2=2\nout1=1\n"
                         "out2=2\nmonoinput=0\niovs=256\nsigvs=256\nsr=44100\n[midi]\nindev=off\noutdev=off\n"
                         "inchan=0\noutchan=0\n");
  DeviceSettings back;
  back.driver = 2;
  ASSERT_TRUE(readDeviceSettings(path, back));
  EXPECT_EQ(back, s);
}

TEST(DeviceSettings, MissingKeysTakeTheFileDefaultsNotTheFreshOnes) {
  std::string path = tempFile("partial.ini");
  std::ofstream(path) << "[audio]\ndriver=1\nsr=48000\n";
  DeviceSettings s;
  ASSERT_TRUE(readDeviceSettings(path, s));
  EXPECT_EQ(s.driver, 1);
  EXPECT_EQ(s.sampleRate, "48000");
  EXPECT_EQ(s.ioVectorSize, "512");
  EXPECT_EQ(s.signalVectorSize, "32");
  EXPECT_EQ(s.midiInputDevice, "no input");
  EXPECT_EQ(s.midiOutputDevice, "no output");
  EXPECT_EQ(s.input2, 2);
  DeviceSettings untouched;
  EXPECT_FALSE(readDeviceSettings(tempFile("does-not-exist.ini"), untouched));
  EXPECT_EQ(untouched, DeviceSettings{});
}

TEST(DeviceSettings, LongNamesAreCutAndEqualityIsSplitByPart) {
  std::string path = tempFile("long.ini");
  std::ofstream(path) << "[audio]\noutdev=" << std::string(300, 'x') << "\n[midi]\ninchan=3\n";
  DeviceSettings s;
  ASSERT_TRUE(readDeviceSettings(path, s));
  EXPECT_EQ(s.audioOutputDevice.size(), kSettingsTextLength);
  DeviceSettings a, b;
  b.midiInputChannel = 3;
  EXPECT_TRUE(a.sameAudio(b));
  EXPECT_FALSE(a.sameMidi(b));
}

TEST(DeviceSettings, SignalVectorLargerThanIoVectorBecomes16) {
  DeviceSettings s;
  chooseVectorSizes(s, "128", "256");
  EXPECT_EQ(s.ioVectorSize, "128");
  EXPECT_EQ(s.signalVectorSize, "16");
  chooseVectorSizes(s, "1024", "64");
  EXPECT_EQ(s.signalVectorSize, "64");
}
