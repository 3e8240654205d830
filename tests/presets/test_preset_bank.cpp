/*
 * Checks PresetBank against a PresetTestPlug. Presets are kept sorted by name ignoring case, each
 * stores every parameter's normalised value as a float, and recalling one writes those values back
 * into the plug. The plug's notified list records which parameters were set and in what order.
 * Most tests first fill the bank through saveAll, which scrambles the plug with a fresh seed
 * before each save. A second plug scrambled with the same seed can then rebuild a stored preset's
 * values for comparison. Each test builds its own plug and bank, and clears notified just before
 * the step it wants to observe.
 */
#include "presets/PresetBank.h"

#include "PresetTestPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// Collects the names in list order, so comparing against an expected vector checks the sort order
// as well as the contents.
std::vector<std::string> names(const PresetBank& bank) {
  std::vector<std::string> list;
  for (int k = 0; k < bank.count(); ++k) list.push_back(bank.name(k));
  return list;
}

// A list built by saving the given names in order, each with its own parameter values.
void saveAll(PresetTestPlug& plug, PresetBank& bank, const std::vector<std::string>& list) {
  // Seeds start at 1 and rise by one per name, so no two presets saved here share parameter
  // values.
  int seed = 1;
  for (const std::string& name : list) {
    plug.scramble(seed++);
    bank.addPreset(name);
  }
}

} // namespace

TEST(PresetBank, AddInsertsInNameOrderIgnoringCaseAndMakesTheNewPresetCurrent) {
  struct Case {
    std::string name;
    std::vector<std::string> expected;
    // The index the new preset must land at, which also becomes current.
    int current;
  };
  // Every case starts from alpha, Beta and gamma, whose mixed case shows that the order ignores
  // case. "[x]" sorting first shows that names are folded to lower case before comparing: '['
  // follows 'Z' but precedes 'a' in ASCII.
  const Case cases[] = {
      {"Zeta", {"alpha", "Beta", "gamma", "Zeta"}, 3},      // after every name: appended
      {"ALPHA", {"alpha", "ALPHA", "Beta", "gamma"}, 1},    // equal ignoring case: after the existing one
      {"Bass", {"alpha", "Bass", "Beta", "gamma"}, 1},      // "bass" < "beta"
      {"", {"", "alpha", "Beta", "gamma"}, 0},
      {"gamma2", {"alpha", "Beta", "gamma", "gamma2"}, 3},  // a longer name sorts after its prefix
      {"[x]", {"[x]", "alpha", "Beta", "gamma"}, 0},        // '[' lies between upper and lower case letters
  };
  for (const Case& c : cases) {
    PresetTestPlug plug;
    PresetBank bank(plug);
    saveAll(plug, bank, {"alpha", "Beta", "gamma"});
    // The new preset takes seed 42, so probe below can rebuild its values independently.
    plug.scramble(42);
    bank.addPreset(c.name);
    EXPECT_EQ(names(bank), c.expected) << c.name;
    EXPECT_EQ(bank.current(), c.current) << c.name;
    EXPECT_EQ(bank.currentName(), c.name);
    PresetTestPlug probe;
    probe.scramble(42);
    // Stored values are floats of the normalised values, so each is compared with the float
    // conversion rather than the double.
    for (int i = 0; i < param::kCount; ++i)
      ASSERT_FLOAT_EQ(bank.values(c.current)[size_t(i)], float(probe.getParam(i)->getNormalized())) << c.name << i;
  }
}

TEST(PresetBank, SaveOfANameThatDiffersOnlyInCaseAddsASecondPreset) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  saveAll(plug, bank, {"Lead", "Pad"});
  // Renaming changes only the current name, and nameExists compares exactly, so "lead" is not
  // found although "Lead" is in the list.
  bank.renamePreset("lead");
  EXPECT_FALSE(bank.nameExists());
  // Saving the renamed preset inserts it after "Lead", the name that is equal ignoring case, so it
  // lands at index 1.
  bank.addPreset(bank.currentName());
  EXPECT_EQ(names(bank), (std::vector<std::string>{"Lead", "lead", "Pad"}));
  EXPECT_EQ(bank.current(), 1);
  bank.renamePreset("Pad");
  EXPECT_TRUE(bank.nameExists());
}

TEST(PresetBank, OverwriteStoresIntoTheSameNamedPreset) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  saveAll(plug, bank, {"Lead", "lead", "Pad"});
  // Kept to show that only the exact match "lead" at index 1 is overwritten, not "Lead", which
  // sorts before it.
  std::vector<float> before = bank.values(0);
  plug.scramble(9);
  // An exact match wins over one that is equal ignoring case, so the list and its order do not
  // change.
  bank.overwritePreset("lead");
  EXPECT_EQ(names(bank), (std::vector<std::string>{"Lead", "lead", "Pad"}));
  EXPECT_EQ(bank.current(), 1);
  EXPECT_EQ(bank.values(0), before) << "the preset whose name only differs in case stays";
  EXPECT_FLOAT_EQ(bank.values(1)[0], float(plug.getParam(0)->getNormalized()));
  bank.overwritePreset("PAD"); // no exact name: the one equal ignoring case takes the new name
  EXPECT_EQ(names(bank), (std::vector<std::string>{"Lead", "lead", "PAD"}));
  EXPECT_EQ(bank.currentName(), "PAD");
}

TEST(PresetBank, RecallAppliesTheFirst468ParametersInOrderAndSwitchesMidiOff) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  // The stored preset takes seed 3. The plug then moves to seed 4 with MIDI switched on, so recall
  // has values to change and MIDI to switch off.
  plug.scramble(3);
  bank.addPreset("Stored");
  plug.scramble(4);
  plug.getParam(param::kMidiOn)->set(1);
  // Snapshot taken before recall, for the parameters that recall must leave alone.
  std::vector<double> untouched = plug.values();
  plug.notified.clear();
  // Recall discards this rename and restores the stored name.
  bank.renamePreset("Edited");
  bank.recallPreset(0);

  // Recall notifies indices 0 to kRecalledParams - 1 in ascending order, skipping kRecord. kMidiOn
  // comes last, because it is set to 0 after the preset has been applied.
  std::vector<int> expected;
  for (int i = 0; i < PresetBank::kRecalledParams; ++i)
    if (i != param::kRecord) expected.push_back(i);
  expected.push_back(param::kMidiOn);
  EXPECT_EQ(plug.notified, expected);
  PresetTestPlug stored;
  stored.scramble(3);
  for (int i = 0; i < PresetBank::kRecalledParams; ++i) {
    if (i != param::kRecord) {
      // The tolerance grows with the value's size, because the preset holds floats of normalised
      // values, which lose precision when mapped back.
      EXPECT_NEAR(plug.getParam(i)->value(), stored.getParam(i)->value(), 1e-4 * (1 + std::abs(stored.getParam(i)->value()))) << i;
    }
  }
  // Each of these keeps its value from before recall, kRecord included.
  for (int i : {param::kRecord, param::kEnvRetrigDisplay, param::kUsbActive, param::kTune, param::kReserved, param::kLiveMode})
    EXPECT_EQ(plug.getParam(i)->value(), untouched[size_t(i)]) << i;
  EXPECT_EQ(plug.getParam(param::kMidiOn)->value(), 0.0);
  EXPECT_EQ(bank.currentName(), "Stored");

  plug.notified.clear();
  // With one preset, indices 1 and -1 are out of range. Both calls are ignored and notify no
  // parameter.
  bank.recallPreset(1);
  bank.recallPreset(-1);
  EXPECT_TRUE(plug.notified.empty());
}

TEST(PresetBank, EverySteppedValueComesBackFromAStoredPreset) {
  // Enumerations round down when set from a normalised value, so the stored float must not fall
  // below the exact one. Round v sets every stepped parameter to its v-th value (wrapping).
  PresetTestPlug plug;
  // With sync on, each LFO rate is declared as a stepped parameter, so the loop below steps
  // through its divisions as well.
  for (int lfo = 1; lfo <= 4; ++lfo) { // the synced rates: twelve divisions on a shape-2 mapping
    plug.getParam(param::lfoBase(lfo) + param::kLfoSyncActive)->set(1);
    declareLfoRate(*plug.getParam(param::lfoBase(lfo) + param::kLfoRate), lfo, true);
  }
  PresetBank bank(plug);
  bank.addPreset("Steps");
  // Because v % steps wraps, 260 rounds take every enumeration with fewer than 260 values through
  // all of them at least once.
  for (int v = 0; v < 260; ++v) {
    std::vector<double> expected = plug.values();
    for (int i = 0; i < PresetBank::kRecalledParams; ++i) {
      IParam& p = *plug.getParam(i);
      if (p.kind() == IParam::Kind::real || p.kind() == IParam::Kind::none || i == param::kRecord) continue;
      // Number of values: for minimum 0, maximum 11 and step 1 it is 12, so round 13 sets value 1.
      int steps = int(std::lround((p.maximum() - p.minimum()) / p.step())) + 1;
      expected[size_t(i)] = p.minimum() + (v % steps) * p.step();
      p.set(expected[size_t(i)]);
    }
    // Stores the current values into preset 0 in place. scramble then moves the parameters away,
    // so recall must restore each stepped value exactly.
    bank.storeValues(0);
    plug.scramble(v);
    bank.recallPreset(0);
    for (int i = 0; i < PresetBank::kRecalledParams; ++i) {
      IParam& p = *plug.getParam(i);
      if (p.kind() != IParam::Kind::real && p.kind() != IParam::Kind::none && i != param::kRecord) {
        // Exact equality is required: a stored float one ulp low would round down to the previous
        // step.
        ASSERT_EQ(p.value(), expected[size_t(i)]) << p.name();
      }
    }
  }
}

TEST(PresetBank, DeleteRecallsTheNextPresetAndKeepsTheLastOne) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  saveAll(plug, bank, {"A", "B", "C"});
  // Deleting the last preset recalls the one before it, since there is no next one.
  bank.choosePreset(2);
  bank.deletePreset();
  EXPECT_EQ(names(bank), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(bank.current(), 1);
  EXPECT_EQ(bank.currentName(), "B");
  // Deleting the first preset makes the following one, B, current at index 0.
  bank.choosePreset(0);
  bank.deletePreset();
  EXPECT_EQ(names(bank), (std::vector<std::string>{"B"}));
  EXPECT_EQ(bank.current(), 0);
  plug.notified.clear();
  // The only remaining preset is not deleted, and nothing is recalled.
  bank.deletePreset();
  EXPECT_EQ(bank.count(), 1);
  EXPECT_TRUE(plug.notified.empty());
}

TEST(PresetBank, PreviousNextAndChooseStayWithinTheList) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  saveAll(plug, bank, {"A", "B", "C"});
  bank.choosePreset(0);
  plug.notified.clear();
  // Previous at index 0 stays put and sets no parameter.
  bank.previousPreset();
  EXPECT_EQ(bank.current(), 0);
  EXPECT_TRUE(plug.notified.empty());
  // Three steps forward from 0 stop at the last index, 2.
  bank.nextPreset();
  bank.nextPreset();
  bank.nextPreset();
  EXPECT_EQ(bank.current(), 2);
  EXPECT_EQ(bank.currentName(), "C");
  // Out-of-range indices on either side are ignored.
  bank.choosePreset(3);
  bank.choosePreset(-1);
  EXPECT_EQ(bank.current(), 2);
  bank.previousPreset();
  EXPECT_EQ(bank.currentName(), "B");
}

TEST(PresetBank, InitChangesParametersButNoPresetAndInitBankLeavesOnlyInit) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  saveAll(plug, bank, {"A", "B"});
  // Copied to show that initPreset changes no stored preset.
  std::vector<float> stored = bank.values(1);
  // Set before init to show that kLiveMode and kRecord both survive it.
  plug.getParam(param::kLiveMode)->set(1);
  plug.getParam(param::kRecord)->set(1);
  // Resets every recalled parameter except kRecord to the defaults of a freshly built plug, which
  // fresh supplies for comparison.
  bank.initPreset();
  PresetTestPlug fresh;
  for (int i = 0; i < PresetBank::kRecalledParams; ++i) {
    if (i != param::kRecord) {
      EXPECT_EQ(plug.getParam(i)->value(), fresh.getParam(i)->value()) << i;
    }
  }
  EXPECT_EQ(plug.getParam(param::kLiveMode)->value(), 1.0);
  EXPECT_EQ(plug.getParam(param::kRecord)->value(), 1.0) << "a take goes on";
  EXPECT_EQ(bank.currentName(), "Init");
  EXPECT_EQ(bank.count(), 2);
  EXPECT_EQ(bank.values(1), stored);
  // Init is not in the list yet, so nameExists stays false until the save below adds it, sorted
  // after B.
  EXPECT_FALSE(bank.nameExists());
  bank.addPreset(bank.currentName()); // "Save" after "Init"
  EXPECT_EQ(names(bank), (std::vector<std::string>{"A", "B", "Init"}));
  EXPECT_TRUE(bank.nameExists());

  // Replaces the whole list with a single Init preset, which becomes current.
  bank.initBank();
  EXPECT_EQ(names(bank), (std::vector<std::string>{"Init"}));
  EXPECT_EQ(bank.current(), 0);
}

TEST(PresetBank, HoldsAtMost1024PresetsAndNamesOf27Characters) {
  PresetTestPlug plug;
  PresetBank bank(plug);
  // P10000 to P11023 all have five digits, so name order matches insertion order and each addition
  // is appended.
  for (int k = 0; k < PresetBank::kMaxPresets; ++k) bank.addPreset("P" + std::to_string(10000 + k));
  // The list is full, so Extra is refused: the count stays at kMaxPresets and the last preset
  // added stays current.
  bank.addPreset("Extra");
  EXPECT_EQ(bank.count(), PresetBank::kMaxPresets);
  EXPECT_EQ(bank.currentName(), "P11023");
  // Overwriting needs no new slot, so a full list still takes it.
  plug.scramble(5);
  bank.overwritePreset("P10000");
  EXPECT_EQ(bank.current(), 0);
  EXPECT_FLOAT_EQ(bank.values(0)[7], float(plug.getParam(7)->getNormalized()));

  // Names are cut to 27 characters.
  bank.renamePreset("A name that is far longer than the field");
  EXPECT_EQ(bank.currentName(), "A name that is far longer t");
  bank.initBank();
  // A name that contains a NUL character is kept only up to that character.
  bank.addPreset(std::string("Cut\0hidden", 10));
  EXPECT_EQ(bank.name(0), "Cut");
}
