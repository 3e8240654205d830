// A sound saved and brought back into a fresh instance by each way a musician has: the host's
// session (the VST 3 component state), "Save As..." and "Load...", "Save Bank..." and "Load
// Bank...", and stepping to a stored preset. Both instances play the emulated unit on its lockstep
// clock, and the fresh one must hold every value and send the unit the same three wave tables.
#include "../support/LockstepDriver.h"
#include "../support/PluginEnvironment.h"
#include "../vst3/VstTestHost.h"

#include "kit/IProgramFile.h"
#include "kit/vst3/IPlugVST3.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>

using namespace testhost;

namespace {

enum class Path { vst3State, programFile, bankFile, presetRecall };

using Tables = std::array<std::array<uint8_t, 128>, 3>;

// One instance as a VST 3 host holds it, played block by block against the lockstep unit.
struct Instance {
  struct Release {
    void operator()(IPlugVST3* vst) const { vst->release(); }
  };
  std::unique_ptr<IPlugVST3, Release> vst{new IPlugVST3(std::make_unique<Vandrel>())};
  Vandrel& plug = static_cast<Vandrel&>(vst->plug());
  HeadlessHost host{plug};
  LockstepDriver driver{plug, host, 256};

  IComponent* component() { return vst.get(); }

  void set(int index, double value) {
    plug.setParameterFromGUI(index, plug.getParam(index)->toNormalized(value));
  }
  std::vector<double> values() const {
    std::vector<double> v;
    for (int i = 0; i < param::kCount; ++i) v.push_back(plug.getParam(i)->value());
    return v;
  }
};

Tables unitTables() {
  Tables tables;
  for (int o = 0; o < 3; ++o) tables[size_t(o)] = LockstepDriver::bus().waveTable(o);
  return tables;
}

// Partial levels whose normalised values are exact in the 32-bit floats of program and bank files
// ((level + 70) / 70 is a multiple of 1/8), so the tables built from them match to the byte.
double exactLevel(int osc, int k) { return -70.0 + 8.75 * ((osc * 5 + k * 3) % 9); }

// Edits of every kind, as on the panel: a value for every oscillator, filter, envelope, LFO,
// effect, routing, performance and MIDI matrix parameter; library tables on all three oscillators
// with every partial drawn over; all three effects on; LFOs 1 and 3 synced to divisions. In Note
// Mode P, oscillator 1's partials are drawn again after the switch (all three play them) and so
// are those of oscillators 2 and 3, which the handling then ignores.
void edit(Instance& in, bool poly) {
  auto sweep = [&](int from, int to) {
    for (int i = from; i < to; ++i) in.plug.setParameterFromGUI(i, double((i * 37) % 97 + 1) / 99.0);
  };
  sweep(0, param::kNoteMode);
  sweep(param::kGlideMode, param::kRecord);
  sweep(param::kMidiMatrixBase, param::kEnvelopeDisplay);
  for (int power : {param::kMultiFxPower, param::kDelayPower, param::kReverbPower}) in.set(power, 1);
  for (int lfo = 1; lfo <= 4; ++lfo) {
    in.set(param::lfoBase(lfo) + param::kLfoSyncActive, lfo % 2);
    if (lfo % 2) in.set(param::lfoBase(lfo) + param::kLfoRate, (lfo * 5) % 12);
  }
  in.set(param::oscWaveform(1), 3 + 25);  // "Bass 01"
  in.set(param::oscWaveform(2), 3 + 183); // "Piano 01"
  in.set(param::oscWaveform(3), 4 + 121); // "Female a"
  auto draw = [&](int offset) {
    for (int osc = 1; osc <= 3; ++osc)
      for (int k = 1; k <= param::kPartialsPerOscillator; ++k) in.set(param::partial(osc, k), exactLevel(osc + offset, k));
  };
  draw(0);
  if (!poly) return;
  in.set(param::kNoteMode, 1);
  draw(1);
}

std::string pathName(Path path) {
  switch (path) {
  case Path::vst3State: return "Vst3State";
  case Path::programFile: return "ProgramFile";
  case Path::bankFile: return "BankFile";
  case Path::presetRecall: return "PresetRecall";
  }
  return "";
}

class StateRoundTrip : public ::testing::TestWithParam<std::tuple<Path, bool>> {
protected:
  bool lockstepUnit = LockstepDriver::selectLockstepUnit();
  PluginEnvironment env{"round-trip-" + pathName(std::get<0>(GetParam())) + (std::get<1>(GetParam()) ? "-P" : "-M")};
  std::string file(const char* name) const { return (env.folder() / name).string(); }
};

} // namespace

TEST_P(StateRoundTrip, AFreshInstanceGetsBackEveryValueAndSendsTheSameTables) {
  const auto [path, poly] = GetParam();
  ASSERT_TRUE(lockstepUnit) << "another transport was chosen first";
  std::vector<double> saved;
  Tables sent;
  MemoryStream state;
  {
    Instance a;
    ASSERT_TRUE(a.driver.start());
    edit(a, poly);
    a.driver.run(0.1, false);
    ASSERT_EQ(a.driver.failures(), 0);
    saved = a.values();
    sent = unitTables();
    switch (path) {
    case Path::vst3State: ASSERT_EQ(a.component()->getState(&state), kResultOk); break;
    case Path::programFile: ASSERT_TRUE(saveProgramFile(a.plug, file("sound.fxp"))); break;
    case Path::bankFile: // the factory bank here is empty: the sound is the bank's only preset
      a.plug.presets().addPreset("Round Trip");
      ASSERT_TRUE(a.plug.presets().saveBank(file("sounds.fxb")));
      break;
    case Path::presetRecall: // another preset comes first; the sound is stepped to from it
      a.plug.presets().addPreset("Round Trip");
      a.plug.presets().initPreset();
      a.plug.presets().addPreset("Init");
      ASSERT_TRUE(a.plug.presets().saveBank(file("sounds.fxb")));
      break;
    }
  }
  // The unit forgets its tables, so what it holds afterwards is what the fresh instance sent.
  LockstepDriver::bus().unplug();
  LockstepDriver::bus().replug();
  ASSERT_EQ(unitTables(), Tables{});

  Instance b;
  switch (path) {
  case Path::vst3State:
    state.pos = 0;
    ASSERT_EQ(b.component()->setState(&state), kResultOk);
    break;
  case Path::programFile: ASSERT_TRUE(loadProgramFile(b.plug, file("sound.fxp"))); break;
  case Path::bankFile: ASSERT_TRUE(b.plug.presets().loadBankFile(file("sounds.fxb"))); break;
  case Path::presetRecall:
    ASSERT_TRUE(b.plug.presets().loadBankFile(file("sounds.fxb")));
    ASSERT_EQ(b.plug.presets().currentName(), "Init");
    b.plug.presets().nextPreset();
    ASSERT_EQ(b.plug.presets().currentName(), "Round Trip");
    break;
  }
  ASSERT_TRUE(b.driver.start());
  b.driver.run(0.1, false);
  ASSERT_EQ(b.driver.failures(), 0);

  // The VST 3 state holds 64-bit values; files and presets hold 32-bit normalised ones, which
  // give every stepped value back exactly and a continuous one to a millionth of its range.
  const std::vector<double> restored = b.values();
  const bool exact = path == Path::vst3State;
  for (int i = 0; i < param::kCount; ++i) {
    const IParam& p = *b.plug.getParam(i);
    const double tolerance = exact || p.kind() != IParam::Kind::real ? 0.0 : 1e-6 * (p.maximum() - p.minimum());
    EXPECT_NEAR(restored[size_t(i)], saved[size_t(i)], tolerance) << i << " " << p.name();
  }
  const Tables received = unitTables();
  for (int o = 0; o < 3; ++o) EXPECT_EQ(received[size_t(o)], sent[size_t(o)]) << "oscillator " << o + 1;
  EXPECT_NE(sent[0], Tables::value_type{}) << "the edited sound plays a table";
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, StateRoundTrip,
    ::testing::Combine(::testing::Values(Path::vst3State, Path::programFile, Path::bankFile, Path::presetRecall),
                       ::testing::Bool()),
    [](const auto& info) {
      return pathName(std::get<0>(info.param)) + (std::get<1>(info.param) ? "NoteModeP" : "NoteModeM");
    });
