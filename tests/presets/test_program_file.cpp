/*
 * Checks saving, loading and validating program files, and pins down their layout. A file holds
 * seven header words, a 28-byte name field at offset 28, and one 32-bit value per parameter from
 * offset 56. Saving and loading work on the plug directly; the PresetBank built in two tests shows
 * that neither changes the preset list or the bank's current name. applyProgramFile takes raw
 * bytes, which lets the last test corrupt one header word at a time with putWord.
 */
#include "kit/IFileBytes.h"
#include "kit/IProgramChunk.h"
#include "kit/IProgramFile.h"
#include "presets/PresetBank.h"

#include "PresetTestPlug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

class ProgramChangeCounter : public IHostBinding {
public:
  // Counts how often the plug tells its host that the program changed.
  void informHostOfProgramChange() override { ++changes; }
  int changes = 0;
};

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  // Writes the word most significant byte first.
  for (int b = 0; b < 4; ++b) bytes[offset + size_t(b)] = uint8_t(value >> (24 - 8 * b));
}

} // namespace

TEST(ProgramFile, AFreshProgramFileCarriesTheSlotNameEmpty) {
  TemporaryFolder folder;
  PresetTestPlug plug;
  // The file takes its name from the plug's default program, "Empty", not from the bank's current
  // name.
  plug.makeDefaultPreset("Empty");
  PresetBank bank(plug);
  bank.renamePreset("Not This");
  ASSERT_TRUE(saveProgramFile(plug, folder.file("Preset.fxp")));
  std::vector<uint8_t> bytes = *readFileBytes(folder.file("Preset.fxp"), 1 << 16);
  // 56 header bytes plus 474 parameters of 4 bytes each: 56 + 1896 = 1952.
  ASSERT_EQ(bytes.size(), 1952u);
  // The array zero-fills the 23 bytes after the name, so the file's name field must be zero-padded
  // too.
  const char name[28] = "Empty";
  EXPECT_EQ(std::memcmp(bytes.data() + 28, name, 28), 0);
  const uint32_t header[] = {fourCharCode("CcnK"), 0, fourCharCode("FxCk"), 1, fourCharCode("Vdrl"), 10000, 474};
  for (size_t w = 0; w < 7; ++w) EXPECT_EQ(fxchunk::readU32(bytes.data() + 4 * w), header[w]) << w;
  for (int i = 0; i < 474; ++i)
    EXPECT_EQ(fxchunk::readU32(bytes.data() + 56 + 4 * i),
              std::bit_cast<uint32_t>(fxchunk::storedNormalized(plug.getParam(i)->getNormalized()))) << i;
  // Saving fails when the folder does not exist.
  EXPECT_FALSE(saveProgramFile(plug, folder.file("no/such/folder/Preset.fxp")));
}

TEST(ProgramFile, LoadChangesEveryParameterButNotThePresetList) {
  TemporaryFolder folder;
  PresetTestPlug source;
  source.scramble(7);
  source.getParam(param::kLiveMode)->set(1);
  // Carried into the loading plug together with every parameter, including kLiveMode, which preset
  // recall leaves alone.
  source.setProgramName("Shared Sound");
  ASSERT_TRUE(saveProgramFile(source, folder.file("Shared.fxp")));

  PresetTestPlug plug;
  ProgramChangeCounter host;
  plug.attachHost(&host);
  PresetBank bank(plug);
  bank.addPreset("Mine");
  bank.renamePreset("Edited");
  plug.notified.clear();
  ASSERT_TRUE(loadProgramFile(plug, folder.file("Shared.fxp")));

  std::vector<int> all(474);
  std::iota(all.begin(), all.end(), 0);
  // Loading sets all 474 parameters in index order.
  EXPECT_EQ(plug.notified, all);
  for (int i = 0; i < 474; ++i)
    EXPECT_NEAR(plug.getParam(i)->value(), source.getParam(i)->value(), 1e-4 * (1 + std::abs(source.getParam(i)->value()))) << i;
  EXPECT_EQ(plug.getParam(param::kLiveMode)->value(), 1.0);
  EXPECT_EQ(plug.programName(), "Shared Sound");
  EXPECT_EQ(host.changes, 1);
  EXPECT_EQ(bank.count(), 1);
  EXPECT_EQ(bank.currentName(), "Edited");
  // host is destroyed before plug, so the plug must not keep a pointer to it.
  plug.attachHost(nullptr);
}

TEST(ProgramFile, AFileThatFailsAnyCheckChangesNothing) {
  PresetTestPlug source;
  source.scramble(3);
  const std::vector<uint8_t> good = programFileBytes(source);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {"chunk tag", 0, fourCharCode("RIFF")},
      {"format tag", 8, fourCharCode("FPCh")},
      {"format version", 12, 2},
      {"plug-in code", 16, fourCharCode("Othr")},
      {"parameter count", 24, 475},
  };
  for (const Case& c : cases) {
    // Each case corrupts one word of a good copy, so only that one check can fail.
    std::vector<uint8_t> bytes = good;
    putWord(bytes, c.offset, c.value);
    PresetTestPlug plug;
    EXPECT_FALSE(applyProgramFile(plug, bytes)) << c.what;
    EXPECT_TRUE(plug.notified.empty()) << c.what;
    // The default program name stays, showing that a rejected file changes nothing.
    EXPECT_EQ(plug.programName(), "empty") << c.what;
  }
  PresetTestPlug plug;
  // A file one byte short is rejected; further down, extra trailing bytes are ignored.
  EXPECT_FALSE(applyProgramFile(plug, std::vector<uint8_t>(good.begin(), good.end() - 1)));
  EXPECT_FALSE(loadProgramFile(plug, "/nonexistent/Preset.fxp"));
  EXPECT_TRUE(plug.notified.empty());
  std::vector<uint8_t> longer = good;
  longer.resize(good.size() + 100, 0xFF);
  EXPECT_TRUE(applyProgramFile(plug, longer));
}
