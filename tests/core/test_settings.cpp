/*
 * Tests the user-folder lookup, the fixed-size settings text file, the binary tuning-data file and
 * the line-based preferences file. Each test works in a TemporaryFolder or TemporaryAppData, so
 * files land in a folder of its own. Each then checks both the exact bytes written and the values
 * parsed back. parse() feeds text straight to parseSettingsFile, while the SettingsStore tests go
 * through the real file path. The tuning tests pair a SettingsStore with a WaveOutput whose folder
 * is stored after the table.
 */
#include "core/Paths.h"
#include "core/SettingsFile.h"
#include "core/SettingsStore.h"
#include "core/SettingsTuningFile.h"
#include "core/UserPreferences.h"
#include "recorder/WaveOutput.h"
#include "tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes, so CR LF pairs and trailing zero bytes survive for exact
  // comparison.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before the next line reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

SettingsFileValues parse(const std::string& text) {
  // An exact-size copy, so that a read past the end shows under AddressSanitizer.
  std::vector<unsigned char> bytes(text.begin(), text.end());
  return parseSettingsFile(bytes.data(), bytes.size());
}

TuningData sampleTuning() {
  TuningData tuning;
  for (int o = 0; o < TuningData::kOscillators; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j) tuning.table[o][j] = 8000.0 / (1 + o + j);
  tuning.pulseWidthLow = 0.25;
  tuning.pulseWidthRange = 0.31;
  return tuning;
}
} // namespace

TEST(Paths, UserFolderFollowsTheEnvironment) {
  TemporaryFolder temp;
  const std::string longValue(2048, 'x'), justShort = "/" + std::string(2046, 'y');
  struct Case {
    const char* appData;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // APPDATA wins, then XDG_CONFIG_HOME, then HOME with .config. An empty APPDATA counts as unset.
  // A 2048-character value is passed over while the 2047-character justShort is still used, and
  // with none usable the result is the bare "/Ostrel".
  const Case cases[] = {
      {"/a", "/x", "/h", "/a/Ostrel"},
      {nullptr, "/x", "/h", "/x/Ostrel"},
      {"", "/x", "/h", "/x/Ostrel"},
      {nullptr, nullptr, "/h", "/h/.config/Ostrel"},
      {longValue.c_str(), "/x", "/h", "/x/Ostrel"},
      {justShort.c_str(), "/x", "/h", justShort + "/Ostrel"},
      {longValue.c_str(), longValue.c_str(), longValue.c_str(), "/Ostrel"},
      {nullptr, nullptr, nullptr, "/Ostrel"},
  };
  ScopedEnv keepAppData("APPDATA", ""), keepXdg("XDG_CONFIG_HOME", ""), keepHome("HOME", "");
  for (const Case& c : cases) {
    c.appData ? ::setenv("APPDATA", c.appData, 1) : ::unsetenv("APPDATA");
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    // On failure the APPDATA length is printed, which tells the two long-value cases apart.
    EXPECT_EQ(userFolder(), c.expected) << (c.appData ? std::strlen(c.appData) : 0);
  }
  ::unsetenv("APPDATA");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", temp.str().c_str(), 1);
  EXPECT_EQ(userFilePath("Internal Data.dat"), temp.str() + "/.config/Ostrel/Internal Data.dat");
  ASSERT_TRUE(createUserFolder()) << "creates the missing .config as well";
  EXPECT_TRUE(fs::is_directory(temp.path() / ".config" / "Ostrel"));
}

TEST(SettingsFile, MissingFileIsWrittenByteForByteAndReadsBackAsDefaults) {
  TemporaryAppData appData;
  SettingsStore store;
  EXPECT_TRUE(fs::is_directory(appData.userFolder()));
  EXPECT_EQ(store.settingsPath(), (appData.userFolder() / "OstrelSettings.txt").string());

  // readSettings on a missing file both writes the default block and returns its values.
  const SettingsFileValues values = store.readSettings();
  EXPECT_EQ(values.liveMode, 0);
  EXPECT_FALSE(values.manualDelay);

  // Seven CR LF line breaks, the text ending at "= ", then the number "0" followed by nine zero
  // bytes to fill its ten-byte field.
  const std::string expected =
      "Ostrel Settings\r\n"
      "Close all plugin instances before editing.\r\n"
      "It is recommended you make a backup copy before editing.\r\n"
      "\r\n"
      "Live_mode_by_default = 0\r\n"
      "\r\n"
      "Manual delay - for hosts that don't like plugins to change their delay whilst running (0 to "
      "use automatic mode).\r\n"
      "Manual_delay_amount = 0" +
      std::string(9, '\0');
  const std::string written = readBytes(store.settingsPath());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.size(), 288u + 7u) << "the 288-byte block with seven line breaks as CR LF";

  // The written file is fed back through the parser, so the block it writes must read as the
  // defaults.
  const SettingsFileValues again = parse(written);
  EXPECT_EQ(again.liveMode, 0);
  EXPECT_FALSE(again.manualDelay);
}

TEST(SettingsFile, BlockHoldsTheNumberInTenBytesAfterTheText) {
  std::string block = settingsFileBytes(1, 1024);
  // With the CRs removed the block has its fixed 288-byte layout: the text up to
  // "Manual_delay_amount = " ends at offset 278, and offsets 278 to 287 hold the number, here
  // "1024" and six zero bytes.
  std::erase(block, '\r');
  ASSERT_EQ(block.size(), 288u);
  EXPECT_EQ(block.substr(272, 6), "unt = ");
  EXPECT_EQ(block.substr(278, 4), "1024");
  EXPECT_EQ(block.substr(282), std::string(6, '\0'));
  EXPECT_NE(block.find("Live_mode_by_default = 1\n"), std::string::npos);
  const SettingsFileValues values = parse(settingsFileBytes(1, 1024));
  EXPECT_EQ(values.liveMode, 1);
  EXPECT_TRUE(values.manualDelay);
  EXPECT_EQ(values.manualDelayAmount, 1024.0);
}

TEST(SettingsFile, KeysAndTheirQuirks) {
  struct Case {
    std::string text;
    int liveMode;
    bool manualDelay;
    double amount;
  };
  // Ten thousand spaces push both keys out of the part the parser searches, so neither is found.
  const std::string far(10000, ' ');
  // 9979 spaces place "Manual_delay_amount =" (21 characters) so that it ends exactly at byte
  // 10000, and its value "77" past that point is still read.
  const std::string keyEndsAtLimit = std::string(10000 - 21, ' ') + "Manual_delay_amount = 77";
  // Live mode is 1 only for the digit 1, and a delay is set only for a positive amount. The value
  // sits at a fixed offset after the key, so "=512" loses its first digit and gives 12. At most
  // ten digits are read: 12345678901 gives 1234567890, and 9876543210 exceeds 2147483647, so it
  // saturates. Text after the digits is ignored, and a non-digit first character gives no delay.
  const Case cases[] = {
      {"Live_mode_by_default = 1", 1, false, 0},
      {"Live_mode_by_default = 2", 0, false, 0},
      {"Live_mode_by_default = 0", 0, false, 0},
      {"Live_mode_by_default =1\n", 0, false, 0}, // the character after the '1' is read
      {"Live_mode_by_default =", 0, false, 0},    // file ends at the key
      {std::string("Live_mode_by_default\0= 1", 24), 1, false, 0}, // zero bytes count as spaces
      {"Manual_delay_amount = 1024", 0, true, 1024},
      {"Manual_delay_amount = 0", 0, false, 0},
      {"Manual_delay_amount = -5", 0, false, 0},
      {"Manual_delay_amount =512", 0, true, 12},
      {"Manual_delay_amount = 12345678901", 0, true, 1234567890.0}, // ten digits at most
      {"Manual_delay_amount = 98765432101", 0, true, 2147483647.0}, // saturated
      {"Manual_delay_amount = 64 samples", 0, true, 64},
      {"Manual_delay_amount = x64", 0, false, 0},
      {"Manual_delay_amount = ", 0, false, 0},
      {far + "Live_mode_by_default = 1\nManual_delay_amount = 512", 0, false, 0},
      {keyEndsAtLimit, 0, true, 77}, // the key lies in the searched part, its value beyond it
  };
  for (const Case& c : cases) {
    const SettingsFileValues values = parse(c.text);
    // Only the last 60 characters are printed, so the padded cases stay readable in a failure
    // message.
    const std::string shown = c.text.size() > 60 ? c.text.substr(c.text.size() - 60) : c.text;
    EXPECT_EQ(values.liveMode, c.liveMode) << shown;
    EXPECT_EQ(values.manualDelay, c.manualDelay) << shown;
    // The amount is checked only where a delay is expected; rows without one say nothing about
    // what the parser leaves there.
    if (c.manualDelay) {
      EXPECT_EQ(values.manualDelayAmount, c.amount) << shown;
    }
  }
}

TEST(SettingsFile, ExistingFileIsReadAndNeverRewritten) {
  TemporaryAppData appData;
  SettingsStore store;
  const std::string text = "Live_mode_by_default = 1\r\nManual_delay_amount = 1024\r\n";
  writeBytes(store.settingsPath(), text);
  const SettingsFileValues values = store.readSettings();
  EXPECT_EQ(values.liveMode, 1);
  EXPECT_EQ(store.liveModeDefault(), 1);
  EXPECT_TRUE(values.manualDelay);
  EXPECT_EQ(values.manualDelayAmount, 1024.0);
  // The file must match what was written byte for byte, so reading may neither add the default
  // block nor change the line endings.
  EXPECT_EQ(readBytes(store.settingsPath()), text);
}

TEST(TuningDataFile, SavesTheLayoutAndReadsItBack) {
  TemporaryAppData appData;
  SettingsStore store;
  WaveOutput recorder;
  recorder.setFolder("/music/takes");
  const TuningData tuning = sampleTuning();
  ASSERT_TRUE(store.saveTuningData(tuning, recorder));

  const std::string bytes = readBytes(store.tuningDataPath());
  // Offset 8 × 41 holding table[1][1] shows rows of 40 doubles, and 952 = 8 × 119 is table[2][39],
  // so the three rows take 960 bytes. The two pulse-width doubles follow at 960 and 968, then a
  // 256-byte folder field from 976, giving 976 + 256 = 1232.
  ASSERT_EQ(bytes.size(), 1232u);
  double value;
  std::memcpy(&value, bytes.data() + 8 * 41, 8);
  EXPECT_EQ(value, tuning.table[1][1]);
  std::memcpy(&value, bytes.data() + 952, 8);
  EXPECT_EQ(value, tuning.table[2][39]);
  std::memcpy(&value, bytes.data() + 960, 8);
  EXPECT_EQ(value, 0.25);
  std::memcpy(&value, bytes.data() + 968, 8);
  EXPECT_EQ(value, 0.31);
  // The folder text with its terminator, and zero bytes fill the rest of the 256-byte field.
  EXPECT_EQ(bytes.substr(976, 13), std::string("/music/takes\0", 13));
  EXPECT_EQ(bytes.substr(989), std::string(1232 - 989, '\0'));

  TuningData loaded;
  WaveOutput other;
  ASSERT_TRUE(store.readTuningData(loaded, other));
  // memcmp checks every byte of the struct, so the table and both pulse widths must come back bit
  // for bit.
  EXPECT_EQ(std::memcmp(&loaded, &tuning, sizeof tuning), 0);
  EXPECT_EQ(other.folder(), "/music/takes");
}

TEST(TuningDataFile, MissingOrShortFileLeavesEverythingAsItWas) {
  TemporaryAppData appData;
  SettingsStore store;
  const TuningData original = sampleTuning();
  TuningData tuning = original;
  WaveOutput recorder;
  recorder.setFolder("/kept");
  EXPECT_FALSE(store.readTuningData(tuning, recorder)) << "no file";

  // 1231 bytes of 0x7f is one short of the 1232-byte layout, so the read must reject it before
  // touching the tuning or the folder.
  writeBytes(store.tuningDataPath(), std::string(1231, '\x7f'));
  EXPECT_FALSE(store.readTuningData(tuning, recorder)) << "one byte short";
  EXPECT_EQ(std::memcmp(&tuning, &original, sizeof tuning), 0);
  EXPECT_EQ(recorder.folder(), "/kept");
}

// A table that cannot be a tuning counts as missing (so the automatic run happens); the file's
// folder is still taken.
TEST(TuningDataFile, ATableThatCannotBeATuningCountsAsMissing) {
  struct Case {
    const char* name;
    void (*change)(TuningData&);
    bool isTuning;
  };
  // Only the table changes between cases. Zeros in slots 30 to 39 of one oscillator are accepted.
  // A table that is all zero, constant, rising between two codes, zero for a whole oscillator, or
  // that holds a NaN or a negative value is rejected.
  const Case cases[] = {
      {"measured", [](TuningData&) {}, true},
      {"codes past the run's end unmeasured", [](TuningData& t) { std::fill_n(t.table[1] + 30, 10, 0.0); }, true},
      {"all zero", [](TuningData& t) { t = TuningData{}; }, false},
      {"one pitch at every code", [](TuningData& t) { std::fill_n(t.table[0], 40, 440.0); }, false},
      {"rising with the code", [](TuningData& t) { std::swap(t.table[2][3], t.table[2][4]); }, false},
      {"an oscillator never measured", [](TuningData& t) { std::fill_n(t.table[2], 40, 0.0); }, false},
      {"not a number", [](TuningData& t) { t.table[1][20] = NAN; }, false},
      {"negative", [](TuningData& t) { t.table[0][39] = -1.0; }, false},
  };
  for (const Case& c : cases) {
    TemporaryAppData appData;
    SettingsStore store;
    TuningData stored = sampleTuning();
    c.change(stored);
    WaveOutput recorder;
    recorder.setFolder("/music/takes");
    ASSERT_TRUE(store.saveTuningData(stored, recorder));

    const TuningData before = sampleTuning();
    TuningData tuning = before;
    WaveOutput other;
    EXPECT_EQ(store.readTuningData(tuning, other), c.isTuning) << c.name;
    // On rejection the caller's tuning keeps the sampleTuning values; on acceptance it holds the
    // stored, changed table.
    EXPECT_EQ(std::memcmp(&tuning, c.isTuning ? &stored : &before, sizeof tuning), 0) << c.name;
    // The folder is taken in every case, accepted or not.
    EXPECT_EQ(other.folder(), "/music/takes") << c.name;
  }
}

TEST(TuningDataFile, FolderFieldKeepsTheFirst256Bytes) {
  TemporaryAppData appData;
  SettingsStore store;
  WaveOutput recorder;
  const std::string longFolder = "/" + std::string(299, 'f');
  recorder.setFolder(longFolder.c_str());
  ASSERT_TRUE(store.saveTuningData(sampleTuning(), recorder));
  // Of a 300-character folder only the first 256 bytes are stored, filling the field with no zero
  // byte, yet it reads back as exactly those 256 characters.
  EXPECT_EQ(readBytes(store.tuningDataPath()).substr(976), longFolder.substr(0, 256));

  TuningData loaded;
  WaveOutput other;
  ASSERT_TRUE(store.readTuningData(loaded, other));
  EXPECT_EQ(other.folder(), longFolder.substr(0, 256)) << "a field without a terminator";
}

TEST(TuningDataFile, UnwritableFolderFailsQuietly) {
  TemporaryFolder temp;
  writeBytes(temp.path() / "file", "not a folder");
  // APPDATA names a regular file, so no user folder can be made beneath it.
  ScopedEnv appData("APPDATA", (temp.path() / "file").string());
  SettingsStore store;
  WaveOutput recorder;
  TuningData tuning;
  EXPECT_FALSE(store.saveTuningData(tuning, recorder));
  EXPECT_FALSE(store.readTuningData(tuning, recorder));
  // readSettings still returns the defaults when it can neither read nor write the settings file.
  EXPECT_EQ(store.readSettings().liveMode, 0);
}

TEST(PreferencesFile, AMissingFileIsCreatedWithTheDefaultsAndItsNotes) {
  TemporaryFolder temp;
  const std::string path = (temp.path() / "Preferences.txt").string();
  EXPECT_EQ(readPreferences(path).alignment, Alignment::Smooth);
  const std::string written = readBytes(path);
  // The created file holds the default as a whole line, after notes on lines starting with '#',
  // the mark the parser skips.
  EXPECT_NE(written.find("\nAlignment = smooth\n"), std::string::npos) << written;
  EXPECT_EQ(written.front(), '#');
  // Read again it is the same file, not written anew.
  EXPECT_EQ(parsePreferences(written).alignment, Alignment::Smooth);
  readPreferences(path);
  EXPECT_EQ(readBytes(path), written);
  // Only Preferences.txt remains in the folder, so no temporary file used while writing is left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1) << "a temporary file left";
}

TEST(PreferencesFile, IsReadLeniently) {
  const struct {
    const char* text;
    Alignment expected;
  } cases[] = {
      {"Alignment = jumps\n", Alignment::Jumps},
      {"  alignment=JUMPS \r\n", Alignment::Jumps},
      {"Alignment = jumps", Alignment::Jumps}, // no line break at the end
      {"Alignment = jumps\nAlignment = smooth\n", Alignment::Smooth}, // the last line wins
      {"Alignment = smooth\nZoom = 150\nAlignment = jumps\n", Alignment::Jumps},
      {"Alignment = sideways\n", Alignment::Smooth}, // a value it does not know
      {"Alignment = jumps\nAlignment = sideways\n", Alignment::Jumps},
      {"# Alignment = jumps\n", Alignment::Smooth},
      {"Alignment jumps\n=\n= jumps\n", Alignment::Smooth},
      {"", Alignment::Smooth},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePreferences(c.text).alignment, c.expected) << c.text;
}

TEST(PreferencesFile, ZoomIsAPercentWithinThePanelsSizesOrTheDesktops) {
  const struct {
    const char* text;
    int percent;
  } cases[] = {
      {"Zoom = 150\n", 150},      {"zoom=75 %\r\n", 75},          {"Zoom = 300%", 300},
      {"Zoom = 301\n", 0},        {"Zoom = 74\n", 0},              {"Zoom = 1.5\n", 0},
      {"Zoom = -150\n", 0},       {"Zoom = 1000150\n", 0},         {"Zoom = 200\nZoom = big\n", 200},
      {"Zoom = 200\nZoom = desktop\n", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePreferences(c.text).zoomPercent, c.percent) << c.text;
}

TEST(PreferencesFile, SettingOneNameKeepsEveryOtherLine) {
  TemporaryFolder temp;
  const std::string path = (temp.path() / "Preferences.txt").string();
  // Both "alignment" and "Alignment" lines are present, and the file ends without a line break.
  writeBytes(path, "# my notes\r\nZoom = 150\r\nalignment = smooth\r\nAlignment = smooth\r\nColour = dark");
  ASSERT_TRUE(setPreference(path, "Alignment", "jumps"));
  // Only the line named exactly "Alignment" changes; the lower-case line, the notes and the CR LF
  // breaks stay.
  EXPECT_EQ(readBytes(path), "# my notes\r\nZoom = 150\r\nalignment = smooth\r\nAlignment = jumps\r\nColour = dark");
  EXPECT_EQ(readPreferences(path).alignment, Alignment::Jumps);
  ASSERT_TRUE(setPreference(path, "Zoom", "200"));
  EXPECT_EQ(readBytes(path), "# my notes\r\nZoom = 200\r\nalignment = smooth\r\nAlignment = jumps\r\nColour = dark");
  ASSERT_TRUE(setPreference(path, "Theme", "light"));
  // A name not in the file is appended: a line break goes first because the last line had none,
  // and the new line ends with a plain LF.
  EXPECT_EQ(readBytes(path),
            "# my notes\r\nZoom = 200\r\nalignment = smooth\r\nAlignment = jumps\r\nColour = dark\nTheme = light\n");
}

TEST(PreferencesFile, AFileItCannotReadOrThatIsNotOursIsLeftAlone) {
  TemporaryFolder temp;
  // A folder where the file should be cannot be read: the defaults apply, nothing is written.
  fs::create_directory(temp.path() / "Preferences.txt");
  // A directory at the file's path yields the defaults, and setPreference refuses to write there.
  EXPECT_EQ(readPreferences((temp.path() / "Preferences.txt").string()).alignment, Alignment::Smooth);
  EXPECT_FALSE(setPreference((temp.path() / "Preferences.txt").string(), "Alignment", "jumps"));
  EXPECT_TRUE(fs::is_directory(temp.path() / "Preferences.txt"));
  // A long file is read from its start but never cut short by a rewrite.
  const std::string path = (temp.path() / "long.txt").string();
  // 18 + 100000 bytes: readPreferences still finds the alignment at the start, but setPreference
  // returns false and leaves every byte.
  const std::string text = "Alignment = jumps\n" + std::string(100000, 'x');
  writeBytes(path, text);
  EXPECT_EQ(readPreferences(path).alignment, Alignment::Jumps);
  EXPECT_FALSE(setPreference(path, "Alignment", "smooth"));
  EXPECT_EQ(readBytes(path), text);
  // A folder that does not exist: nothing to read, nothing written.
  EXPECT_FALSE(setPreference((temp.path() / "missing" / "Preferences.txt").string(), "Alignment", "jumps"));
}
