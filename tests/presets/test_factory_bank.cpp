/*
 * Ties the factory bank together in three places: the builder tool's output from the preset
 * definitions, the checked-in resource file and the bytes compiled into the plug-in, all of which
 * must match exactly. The loaded presets must then meet content rules. Their names must be sorted
 * and their recalled sounds distinct, and every stored value must be normalised. The editor's
 * display parameters must mirror the unit they select. Other tests show how the builder reports
 * bad definitions and expands library waveforms into partial levels. The last ones check that
 * loadFactoryBank writes the bank into a user folder only when none exists there, and still loads
 * it when it cannot write.
 */
#include "kit/IFileBytes.h"
#include "dsp/WaveformLibrary.h"
#include "presets/FactoryBank.h"
#include "presets/PresetBank.h"
#include "tools/factory_bank/FactoryBankBuilder.h"

#include "PresetTestPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// The macro OSTREL_SOURCE_DIR names the root of the source tree, so the tests read the real
// resource and definition files.
std::string sourceFile(const std::string& relative) { return std::string(OSTREL_SOURCE_DIR) + "/" + relative; }

// Reads at most 1 << 24 bytes, which is 16 MiB.
std::vector<uint8_t> bankFile() { return *readFileBytes(sourceFile("resources/Factory Bank.fxb"), 1 << 24); }

} // namespace

TEST(FactoryBank, TheToolReproducesTheCheckedInAndBuiltInBank) {
  auto definitions = readFileBytes(sourceFile("tools/factory_bank/presets.txt"), 1 << 24);
  ASSERT_TRUE(definitions);
  FactoryBankBuild build = buildFactoryBank(std::string(definitions->begin(), definitions->end()));
  EXPECT_TRUE(build.errors.empty()) << build.errors.front();
  // A mismatch means the definitions and the checked-in file have drifted apart, and the message
  // names the tool that rebuilds the file.
  EXPECT_EQ(build.bank, bankFile()) << "run tools/factory_bank/make_factory_bank and commit the bank";
  std::span<const uint8_t> builtIn = factoryBankBytes();
  EXPECT_EQ(std::vector<uint8_t>(builtIn.begin(), builtIn.end()), bankFile());
}

TEST(FactoryBank, PresetsAreNamedSortedDistinctAndInRange) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  std::vector<uint8_t> bytes = bankFile();
  ASSERT_TRUE(bank.loadBank(bytes.data(), bytes.size()));
  ASSERT_GE(bank.count(), 64);
  std::set<std::vector<float>> distinct;
  std::set<std::string> categories;
  for (int k = 0; k < bank.count(); ++k) {
    const std::string& name = bank.name(k);
    EXPECT_FALSE(name.empty());
    if (k > 0) {
      // A strict comparison that ignores case checks both the sort order and that no two names
      // differ only in case.
      EXPECT_LT(compareIgnoringCase(bank.name(k - 1), name), 0) << name;
    }
    // The category is the text before the first space, or the whole name when it has no space.
    categories.insert(name.substr(0, name.find(' ')));
    // Only what a recall applies makes a sound differ.
    std::vector<float> recalled(bank.values(k).begin(), bank.values(k).begin() + PresetBank::kRecalledParams);
    EXPECT_TRUE(distinct.insert(recalled).second) << name << " repeats another preset";
    // Every stored value must be normalised to the range 0 to 1, including the values that a
    // recall does not apply.
    for (float v : bank.values(k)) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << name;
  }
  EXPECT_EQ(categories, (std::set<std::string>{"Bass", "Brass", "FX", "Keys", "Lead", "Pad", "Pluck", "Seq", "Strings"}));
  // The first sound: oscillator 1 plays and the master envelope opens.
  bank.recallPreset(0);
  EXPECT_TRUE(plug.getParam(param::oscPower(1))->boolValue());
  EXPECT_GT(plug.getParam(param::oscAmplitude(1))->value(), 0.0);
  EXPECT_GT(plug.getParam(param::kMasterSustain)->value(), 0.0);
  EXPECT_GT(plug.getParam(param::kMasterAmplitude)->value(), 0.0);
}

TEST(FactoryBank, MirroredDisplayParametersMatchTheUnitsTheyShow) {
  // A recall applies the editor's display parameters after the units, so they must agree.
  PresetTestPlug plug;
  PresetBank bank(plug);
  std::vector<uint8_t> bytes = bankFile();
  ASSERT_TRUE(bank.loadBank(bytes.data(), bytes.size()));
  for (int k = 0; k < bank.count(); ++k) {
    const std::vector<float>& v = bank.values(k);
    // A display value in the range 0 to 1 selects a unit from 1 to 4; for example, 0.333 gives
    // lround(0.999) = 1 and so unit 2.
    int lfo = 1 + int(std::lround(v[param::kLfoDisplay] * 3));
    int env = 1 + int(std::lround(v[param::kEnvelopeDisplay] * 3));
    EXPECT_EQ(v[param::kEnvPowerDisplay], v[size_t(param::envelopeBase(env) + param::kEnvPower)]) << bank.name(k);
    EXPECT_EQ(v[param::kLfoPowerDisplay], v[size_t(param::lfoBase(lfo) + param::kLfoPower)]) << bank.name(k);
    EXPECT_EQ(v[param::kLfoFreqDisplay], v[size_t(param::lfoBase(lfo) + param::kLfoRate)]) << bank.name(k);
    EXPECT_EQ(v[param::kLfoAmountDisplay], v[size_t(param::lfoBase(lfo) + param::kLfoAmount)]) << bank.name(k);
    EXPECT_EQ(v[param::kEnvSyncDisplay], v[size_t(param::lfoBase(lfo) + param::kLfoSyncActive)]) << bank.name(k);
  }
}

TEST(FactoryBank, TheToolReportsDefinitionsItCannotUse) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[A]\nNo Such Knob = 1\n", "line 2: no parameter is named"},
      {"[A]\nFilter Cutoff = 101\n", "line 2: \"101\" is not a value"},
      {"[A]\nOscillator 1 Semi = 1.5\n", "line 2: \"1.5\" is not a value"},
      {"[A]\nLFO 1 Rate = 1/8\n", "line 2: \"1/8\" is not a value"},
      {"[A]\n[a]\n", "line 2: \"a\" is defined twice"},
      {"[A name longer than twenty-seven]\n", "line 1: a preset name"},
      {"Filter Cutoff = 1\n", "line 1: expected"},
      {"[A]\nfrom = B\n", "line 2: \"from\" needs a preset"},
      {"[A]\nOscillator 1 Partials = 0 -80\n", "line 2: partial levels"},
      {"[A]\nLFO 1 Waveform = 5\n", "line 1: the LFO the editor shows"},
  };
  for (const Case& c : cases) {
    FactoryBankBuild build = buildFactoryBank(c.text);
    ASSERT_FALSE(build.errors.empty()) << c.text;
    // An rfind from position 0 succeeds only when the error text starts with the expected prefix,
    // so each case checks just the line number and the start of the message.
    EXPECT_EQ(build.errors.front().rfind(c.error, 0), 0u) << build.errors.front();
  }
  // B is defined before A, and A copies B with "from = B". The rate 1/8, which fails above for LFO
  // 1, is accepted here once LFO 2 Sync Active is on.
  FactoryBankBuild good = buildFactoryBank(
      "[B]\nLFO 2 Sync Active = on\nLFO 2 Rate = 1/8\nLFO Display = 2\n[A]\nfrom = B\nOscillator 3 Waveform = Noise\n");
  ASSERT_TRUE(good.errors.empty()) << good.errors.front();
  // The names come out sorted, even though the definitions give B first.
  EXPECT_EQ(good.names, (std::vector<std::string>{"A", "B"}));
}

TEST(FactoryBank, LoadFactoryBankWritesTheBuiltInBankOnceAndNeverOverwrites) {
  TemporaryFolder folder;
  std::string userFolder = folder.file("Ostrel");
  std::string path = userFolder + "/Factory Bank.fxb";
  {
    PresetTestPlug plug;
    PresetBank bank(plug);
    // The user folder does not exist yet, so the call creates it, writes the built-in bank there
    // and loads it with preset 0 recalled.
    bank.loadFactoryBank(userFolder);
    EXPECT_EQ(*readFileBytes(path, 1 << 24), bankFile());
    EXPECT_GE(bank.count(), 64);
    EXPECT_EQ(bank.current(), 0);
    EXPECT_EQ(bank.currentName(), bank.name(0));
    EXPECT_EQ(plug.notified.back(), param::kMidiOn);
  }
  {
    PresetTestPlug plug;
    PresetBank mine(plug);
    mine.addPreset("My Own");
    ASSERT_TRUE(mine.saveBank(path));
    PresetBank bank(plug);
    // A bank file that already exists is loaded as it is and is not replaced by the built-in bank.
    bank.loadFactoryBank(userFolder);
    ASSERT_EQ(bank.count(), 1);
    EXPECT_EQ(bank.name(0), "My Own");
  }
  {
    ASSERT_TRUE(writeFileBytes(path, {'n', 'o', 't'}, true));
    PresetTestPlug plug;
    PresetBank bank(plug);
    // A file that cannot be parsed as a bank leaves the bank empty, sends no notifications and is
    // not overwritten.
    bank.loadFactoryBank(userFolder);
    EXPECT_EQ(bank.count(), 0);
    EXPECT_TRUE(plug.notified.empty());
    EXPECT_EQ(readFileBytes(path, 100)->size(), 3u);
  }
}

TEST(FactoryBank, AnUnwritableFolderStillGivesTheBuiltInBank) {
  TemporaryFolder folder;
  std::string userFolder = folder.file("Ostrel");
  // A file sits where the user folder should be, so nothing can be written there, yet the built-in
  // bank still loads.
  ASSERT_TRUE(writeFileBytes(userFolder, {0}, true)); // a file where the folder should be
  PresetTestPlug plug;
  PresetBank bank(plug);
  bank.loadFactoryBank(userFolder);
  EXPECT_EQ(bank.bankBytes(), bankFile());
}

TEST(FactoryBank, ALibraryWaveformBringsItsPartialLevelsUnlessGiven) {
  FactoryBankBuild build = buildFactoryBank("[A]\nOscillator 2 Waveform = Organ 05\n"
                                            "[B]\nOscillator 2 Waveform = Organ 05\nOscillator 2 Partials = 0 -6\n");
  ASSERT_TRUE(build.errors.empty()) << build.errors.front();
  PresetTestPlug plug;
  PresetBank bank(plug);
  ASSERT_TRUE(bank.loadBank(build.bank.data(), build.bank.size()));
  // The test looks the entry up by index and asserts its name, so a change in the library's order
  // fails here and not later.
  const WaveformEntry& organ = waveformLibrary()[162 + 4];
  ASSERT_STREQ(organ.name, "Organ 05");
  IParam& level = *plug.getParam(param::partial(2, 1));
  for (int k = 1; k <= 64; ++k) {
    // A library amplitude becomes 20 * log10(a), limited to the range -70 to 0 dB, and an
    // amplitude of 0 gives -70. For example, an amplitude of 0.5 gives about -6.02 dB.
    double expected = organ.amplitudes[k - 1] > 0 ? std::clamp(20 * std::log10(organ.amplitudes[k - 1]), -70.0, 0.0) : -70.0;
    EXPECT_NEAR(level.fromNormalized(bank.values(0)[size_t(param::partial(2, k))]), expected, 1e-3) << k;
  }
  // Partials given in the definition override the waveform's levels: "0 -6" sets partial 1 to 0 dB
  // and partial 2 to -6 dB.
  EXPECT_NEAR(level.fromNormalized(bank.values(1)[size_t(param::partial(2, 2))]), -6.0, 1e-3);
  // Partials after the given list are stored as normalised 0 and do not take the organ's levels.
  EXPECT_EQ(bank.values(1)[size_t(param::partial(2, 3))], 0.0f);
}
