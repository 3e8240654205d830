/*
 * Checks the bank file format that PresetBank writes and reads: a 156-byte bank header followed by
 * one fixed-size program block per preset, with all words big-endian. The tests first pin the
 * exact byte layout. They then corrupt copies of a good bank word by word to show which fields a
 * load checks and which it ignores. They also show how the program count and the file size limit
 * the presets read, and how a bad block ends the read. The last tests cover saving and loading
 * through the file system, where a failure must leave both the bank and any existing file
 * unchanged.
 */
#include "kit/IFileBytes.h"
#include "kit/IProgramChunk.h"
#include "presets/PresetBank.h"

#include "PresetTestPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// Size of one program block: a 56-byte header with the name in bytes 28 to 55, then 474 four-byte
// values, so 56 + 4 * 474 = 1952.
constexpr size_t kBlock = 1952;

uint32_t word(const std::vector<uint8_t>& bytes, size_t offset) { return fxchunk::readU32(bytes.data() + offset); }
// Writes the most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04, which is
// the byte order the tests expect in the files.
void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[offset + size_t(b)] = uint8_t(value >> (24 - 8 * b));
}

// A bank of three presets with distinct values.
std::vector<uint8_t> threePresetBank(PresetTestPlug& plug) {
  PresetBank bank(plug);
  for (int k = 0; k < 3; ++k) {
    // Seeds 1, 2 and 3 give each preset its own values, so a test can tell from a loaded preset
    // which block it came from.
    plug.scramble(k + 1);
    bank.addPreset("Preset " + std::to_string(k));
  }
  return bank.bankBytes();
}

} // namespace

TEST(BankFile, LayoutIsTheBigEndianBankOfProgramChunks) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  plug.getParam(param::kFilterCutoff)->set(100); // normalised 1.0
  plug.getParam(param::kFilterResonance)->set(25); // normalised 0.25
  bank.addPreset("Bass");
  plug.getParam(param::kFilterCutoff)->set(0);
  bank.addPreset("Lead");
  std::vector<uint8_t> bytes = bank.bankBytes();

  // A bank with two presets is 156 + 2 * 1952 = 4060 bytes, and nothing follows the last block.
  ASSERT_EQ(bytes.size(), 156 + 2 * kBlock);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x43, 0x63, 0x6E, 0x4B}));
  EXPECT_EQ(word(bytes, 4), 0u);
  EXPECT_EQ(word(bytes, 8), fourCharCode("FxBk"));
  EXPECT_EQ(word(bytes, 12), 2u);
  EXPECT_EQ(word(bytes, 16), fourCharCode("Vdrl"));
  EXPECT_EQ(word(bytes, 20), 10000u);
  EXPECT_EQ(word(bytes, 24), 2u);
  EXPECT_EQ(word(bytes, 28), 0u);
  // Bytes 32 to 155 are reserved in the bank header and are written as zeros.
  EXPECT_TRUE(std::all_of(bytes.begin() + 32, bytes.begin() + 156, [](uint8_t b) { return b == 0; }));

  for (size_t block : {size_t(156), 156 + kBlock}) {
    EXPECT_EQ(word(bytes, block), fourCharCode("CcnK"));
    EXPECT_EQ(word(bytes, block + 4), 0u);
    EXPECT_EQ(word(bytes, block + 8), fourCharCode("FxCk"));
    EXPECT_EQ(word(bytes, block + 12), 1u);
    EXPECT_EQ(word(bytes, block + 16), fourCharCode("Vdrl"));
    EXPECT_EQ(word(bytes, block + 20), 10000u);
    // Word 24 of each block is the parameter count, which matches the 474 values that follow.
    EXPECT_EQ(word(bytes, block + 24), 474u);
  }
  // The name field is 28 bytes wide; the shorter literal is zero-padded, so the memcmp also checks
  // that the unused tail of the field is zero.
  const char name[28] = "Bass";
  EXPECT_EQ(std::memcmp(bytes.data() + 156 + 28, name, 28), 0);
  // Values start 56 bytes into a block, 4 bytes per parameter in index order; the expected words
  // are the float bits of the normalised values set above.
  EXPECT_EQ(word(bytes, 156 + 56 + 4 * param::kFilterCutoff), 0x3F800000u);
  EXPECT_EQ(word(bytes, 156 + 56 + 4 * param::kFilterResonance), 0x3E800000u);
  EXPECT_EQ(word(bytes, 156 + kBlock + 56 + 4 * param::kFilterCutoff), 0u);
}

TEST(BankFile, SavedBankLoadsBackBitForBitAndRecallsTheFirstPreset) {
  TemporaryFolder folder;
  PresetTestPlug plug;
  PresetBank saved(plug);
  for (int k = 0; k < 5; ++k) {
    plug.scramble(k + 10);
    saved.addPreset("Sound " + std::to_string(4 - k));
  }
  // A space in the file name must survive both the save and the load.
  ASSERT_TRUE(saved.saveBank(folder.file("My Bank.fxb")));

  PresetTestPlug other;
  PresetBank loaded(other);
  // The bank already holds a preset named Old, so the count of 5 shows that a load replaces the
  // bank's contents instead of appending to them.
  loaded.addPreset("Old");
  ASSERT_TRUE(loaded.loadBankFile(folder.file("My Bank.fxb")));
  ASSERT_EQ(loaded.count(), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(loaded.name(k), saved.name(k));
    EXPECT_EQ(std::memcmp(loaded.values(k).data(), saved.values(k).data(), 474 * sizeof(float)), 0) << k;
  }
  EXPECT_EQ(loaded.current(), 0);
  // The presets were added from "Sound 4" down to "Sound 0", yet index 0 holds "Sound 0", so the
  // bank does not keep the order in which presets were added.
  EXPECT_EQ(loaded.currentName(), "Sound 0");
  // Recalling the first preset after the load notifies the parameters, and kMidiOn is the last one
  // notified.
  EXPECT_EQ(other.notified.back(), param::kMidiOn);
  // Encoding the loaded bank again gives the saved file byte for byte.
  EXPECT_EQ(loaded.bankBytes(), *readFileBytes(folder.file("My Bank.fxb"), 1 << 20));
}

TEST(BankFile, HeaderChecksOnlyTheChunkTagAndPluginCode) {
  PresetTestPlug plug;
  const std::vector<uint8_t> good = threePresetBank(plug);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    bool accepted;
  };
  const Case cases[] = {
      {"another plug-in's bank", 16, fourCharCode("Othr"), false},
      {"another chunk tag", 0, fourCharCode("RIFF"), false},
      {"another format tag", 8, fourCharCode("FBCh"), true},
      {"another format version", 12, 7, true},
      {"another plug-in version", 20, 99, true},
      {"another current program", 28, 2, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    putWord(bytes, c.offset, c.value);
    PresetTestPlug target;
    PresetBank bank(target);
    bank.addPreset("Mine");
    // A rejected load must keep the target's own "Mine" preset, while an accepted load replaces it
    // with the three presets of the file.
    EXPECT_EQ(bank.loadBank(bytes.data(), bytes.size()), c.accepted) << c.what;
    EXPECT_EQ(bank.count(), c.accepted ? 3 : 1) << c.what;
    EXPECT_EQ(bank.name(0), c.accepted ? "Preset 0" : "Mine") << c.what;
  }
  PresetBank bank(plug);
  // A buffer of 27 bytes ends inside the header's fields and does not load.
  EXPECT_FALSE(bank.loadBank(good.data(), 27));
}

TEST(BankFile, ProgramCountDecidesHowManyBlocksAreRead) {
  PresetTestPlug plug;
  const std::vector<uint8_t> good = threePresetBank(plug);
  struct Case {
    const char* what;
    int32_t count;
    int expected;
  };
  const Case cases[] = {
      {"no programs", 0, 0},
      {"a negative count", -5, 0},
      {"fewer than stored", 2, 2},
      {"more than the file holds", 4, 3},
      {"a huge count", 0x7FFFFFFF, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Word 24 of the bank header holds the program count and is read as signed, so 0 and -5 both
    // give an empty bank.
    putWord(bytes, 24, uint32_t(c.count));
    PresetTestPlug target;
    PresetBank bank(target);
    bank.addPreset("Mine");
    target.notified.clear();
    // Every count here is accepted; a count larger than the file supports is limited by the whole
    // blocks present, 3 in this case.
    EXPECT_TRUE(bank.loadBank(bytes.data(), bytes.size())) << c.what;
    EXPECT_EQ(bank.count(), c.expected) << c.what;
    // The plug-in is notified only when at least one preset was read and could be recalled.
    EXPECT_EQ(target.notified.empty(), c.expected == 0) << c.what;
  }
}

TEST(BankFile, MoreThan1024ProgramsGiveTheFirst1024) {
  PresetTestPlug plug;
  std::vector<Preset> presets;
  // 1030 presets, each with 474 values alternating between 0 and 1, so the encoded file is larger
  // than any load will use.
  for (int k = 0; k < 1030; ++k) presets.push_back({"P" + std::to_string(k), std::vector<float>(474, float(k % 2))});
  std::vector<uint8_t> bytes = bankfile::encodeBank(fourCharCode("Vdrl"), 10000, presets);
  PresetBank bank(plug);
  ASSERT_TRUE(bank.loadBank(bytes.data(), bytes.size()));
  EXPECT_EQ(bank.count(), 1024);
  // The limit keeps the first 1024 presets in file order, P0 to P1023.
  EXPECT_EQ(bank.name(1023), "P1023");
}

TEST(BankFile, ReadingStopsAtTheFirstBadBlockKeepingThoseBefore) {
  PresetTestPlug plug;
  const std::vector<uint8_t> good = threePresetBank(plug);
  struct Case {
    const char* what;
    size_t offset; // in block 1
    uint32_t value;
  };
  const Case cases[] = {
      {"chunk tag", 0, fourCharCode("XXXX")},
      {"format tag", 8, fourCharCode("FPCh")},
      {"format version", 12, 2},
      {"parameter count", 24, 473},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Only block 1 is damaged, so block 0 still loads and is recalled.
    putWord(bytes, 156 + kBlock + c.offset, c.value);
    PresetTestPlug target;
    PresetBank bank(target);
    ASSERT_TRUE(bank.loadBank(bytes.data(), bytes.size())) << c.what;
    EXPECT_EQ(bank.count(), 1) << c.what;
    EXPECT_EQ(bank.currentName(), "Preset 0") << c.what;
  }
  // Block 1's plug-in code is not checked inside a bank.
  std::vector<uint8_t> bytes = good;
  // The plug-in code of a block is not checked inside a bank, so changing it still loads all 3
  // presets.
  putWord(bytes, 156 + kBlock + 16, fourCharCode("Othr"));
  PresetBank bank(plug);
  ASSERT_TRUE(bank.loadBank(bytes.data(), bytes.size()));
  EXPECT_EQ(bank.count(), 3);
  // A file cut inside a block keeps the blocks that are whole.
  for (size_t size : {size_t(156), 156 + kBlock - 1, 156 + 2 * kBlock + 100}) {
    PresetTestPlug target;
    PresetBank cut(target);
    cut.addPreset("Mine");
    ASSERT_TRUE(cut.loadBank(good.data(), size));
    // Only whole blocks count: 156 bytes gives 0 presets, 156 + 1951 gives 0, and 156 + 2 * 1952 +
    // 100 gives (3904 + 100) / 1952 = 2. Every cut load still succeeds and replaces "Mine".
    EXPECT_EQ(cut.count(), int((size - 156) / kBlock)) << size;
  }
}

TEST(BankFile, ValuesThatAreNoNumbersAreAppliedSafely) {
  PresetTestPlug plug;
  std::vector<uint8_t> bytes = threePresetBank(plug);
  // Each value of block 0 is overwritten, odd indices with a NaN and even indices with -2, neither
  // of which lies in the normalised range.
  for (int i = 0; i < 474; ++i) putWord(bytes, 156 + 56 + 4 * size_t(i), i % 2 ? 0x7FC00000u : 0xC0000000u); // NaN, -2
  PresetTestPlug target;
  PresetBank bank(target);
  ASSERT_TRUE(bank.loadBank(bytes.data(), bytes.size()));
  // Each parameter that a recall applies ends at its minimum instead of taking on the bad value.
  for (int i = 0; i < PresetBank::kRecalledParams; ++i) EXPECT_EQ(target.getParam(i)->value(), target.getParam(i)->minimum()) << i;
}

TEST(BankFile, PathsThatCannotBeUsedChangeNothing) {
  TemporaryFolder folder;
  PresetTestPlug plug;
  PresetBank bank(plug);
  bank.addPreset("Mine");
  EXPECT_FALSE(bank.saveBank(folder.file("missing/folder/Bank.fxb")));
  EXPECT_FALSE(bank.loadBankFile(folder.file("absent.fxb")));
  // Loading a folder path fails, just as loading a missing file does, and the preset already in
  // the bank stays.
  EXPECT_FALSE(bank.loadBankFile(folder.path())); // a folder is no bank
  EXPECT_EQ(bank.count(), 1);
  // A failed save leaves an existing file as it was.
  ASSERT_TRUE(writeFileBytes(folder.file("Bank.fxb"), {1, 2, 3}, true));
  // A folder with the name Bank.fxb.tmp followed by the process id blocks that name, and this
  // alone is enough to make the save fail.
  ASSERT_TRUE(std::filesystem::create_directory(folder.file("Bank.fxb.tmp" + std::to_string(::getpid()))));
  EXPECT_FALSE(bank.saveBank(folder.file("Bank.fxb")));
  // The earlier file keeps its three bytes, so a failed save does not leave a truncated or partly
  // written bank behind.
  EXPECT_EQ(*readFileBytes(folder.file("Bank.fxb"), 100), (std::vector<uint8_t>{1, 2, 3}));
}
