// The synthesizer in the VST 3 binding, as a host sees it: what the plug-in changes itself (preset
// steps, "Init", "Load...", bank loads, handlers that mirror parameters, the editor's direct path)
// reaches the host; the preset list is the host's program list; a program change recalls a preset,
// whether it comes as the host's program parameter or as MIDI; sync switches announce new forms.
#include "../support/PluginEnvironment.h"
#include "BindingFixture.h"
#include "VstTestHost.h"

#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "editor/BuildEditor.h"
#include "kit/IProgramChunk.h"
#include "kit/IProgramFile.h"
#include "kit/vst3/IPlugVST3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

using namespace testhost;

static PluginEnvironment environment("hostsync");

namespace {

// The built-in factory bank, as a user's first start writes it.
std::unique_ptr<Vandrel> synthWithTheBuiltInBank() {
  std::filesystem::remove(environment.folder() / "Ostrel" / "Factory Bank.fxb");
  return std::make_unique<Vandrel>();
}

class HostSync : public BindingFixture<Vandrel> {
protected:
  HostSync() : BindingFixture(synthWithTheBuiltInBank()) {
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    processor()->setupProcessing(&setup);
    component()->setActive(true);
    loop.fireTimers();
    handler.calls.clear();
  }
  ~HostSync() override {
    component()->setActive(false);
    controller()->setComponentHandler(nullptr);
    component()->terminate();
    vst->release();
    std::filesystem::remove(environment.folder() / "Ostrel" / "Factory Bank.fxb");
  }
  PresetBank& bank() { return plug->presets(); }
  ParameterInfo info(int index) {
    ParameterInfo i{};
    EXPECT_EQ(controller()->getParameterInfo(index, &i), kResultTrue);
    return i;
  }

  // Every parameter a recall sets holds the value preset k stores.
  void expectPlays(int k) {
    for (int i = 0; i < PresetBank::kRecalledParams; ++i) {
      const IParam& p = *plug->getParam(i);
      EXPECT_EQ(p.value(), p.fromNormalized(fxchunk::appliedNormalized(bank().values(k)[i])))
          << "preset " << bank().name(k) << ", " << i << " " << p.name();
    }
  }
};

TEST_F(HostSync, TheProgramListIsTheBankAndAProgramChangeRecallsThePreset) {
  const int count = bank().count();
  ASSERT_GT(count, 10);
  ProgramListInfo list{};
  ASSERT_EQ(vst->getProgramListInfo(0, &list), kResultTrue);
  ASSERT_EQ(list.programCount, count);
  for (int k = 0; k < count; ++k) {
    String128 name{};
    ASSERT_EQ(vst->getProgramName(list.id, k, name), kResultTrue);
    EXPECT_EQ(text(name), bank().name(k));
  }
  EXPECT_EQ(info(controller()->getParameterCount() - 1).stepCount, count - 1);

  // The host's program parameter, in single precision as hosts keep it.
  const ParamID program = IPlugVST3::kProgramParamId;
  controller()->setParamNormalized(program, static_cast<float>(7.0 / (count - 1)));
  EXPECT_EQ(bank().current(), 7);
  expectPlays(7);
  loop.fireTimers();
  EXPECT_TRUE(handler.restartFlags() & kParamValuesChanged);

  // MIDI program change: the list is the user-interface thread's, so it waits for its next turn.
  plug->processMidiMsg(IMidiMsg{0, 0xC0, 3, 0});
  EXPECT_EQ(bank().current(), 7);
  loop.fireTimers();
  EXPECT_EQ(bank().current(), 3);
  expectPlays(3);
  EXPECT_EQ(controller()->getParamNormalized(program), 3.0 / (count - 1));
  // One past the list changes nothing.
  plug->processMidiMsg(IMidiMsg{0, 0xC5, static_cast<uint8_t>(count), 0});
  loop.fireTimers();
  EXPECT_EQ(bank().current(), 3);
}

// The standalone program has no host binding: its panel's redraw tick applies the program change.
TEST(ProgramChange, SelectsThePresetInTheProgramToo) {
  std::filesystem::remove(environment.folder() / "Ostrel" / "Factory Bank.fxb");
  Vandrel synth;
  VandrelPanel& panel = attachEditor(synth);
  ASSERT_GT(synth.presets().count(), 5);
  synth.processMidiMsg(IMidiMsg{0, 0xC0, 5, 0});
  panel.graphics.redraw();
  EXPECT_EQ(synth.presets().current(), 5);
  EXPECT_EQ(synth.presets().currentName(), synth.presets().name(5));
  std::filesystem::remove(environment.folder() / "Ostrel" / "Factory Bank.fxb");
}

// Whole programs reach the host as one restart that makes it read every value; changes of the list
// are announced with it.
TEST_F(HostSync, PresetCommandsTellTheHostOfWholePrograms) {
  const auto folder = environment.folder() / "files";
  std::filesystem::create_directories(folder);
  const std::string bankPath = (folder / "bank.fxb").string(), programPath = (folder / "program.fxp").string();
  ASSERT_TRUE(bank().saveBank(bankPath));
  bank().choosePreset(9);
  ASSERT_TRUE(saveProgramFile(*plug, programPath));
  bank().choosePreset(0);

  const int32_t values = kParamValuesChanged, list = kParamTitlesChanged | kParamValuesChanged;
  struct Case {
    const char* command;
    std::function<void()> run;
    int32_t restart;
    int listChanges;
  };
  const Case cases[] = {
      {"next preset", [&] { bank().nextPreset(); }, values, 0},
      {"choose from the list", [&] { bank().choosePreset(5); }, values, 0},
      {"Init", [&] { bank().initPreset(); }, values, 0},
      {"Load...", [&] { ASSERT_TRUE(loadProgramFile(*plug, programPath)); }, values, 0},
      {"Init Bank", [&] { bank().initBank(); }, list, 1},
      {"Load Bank...", [&] { ASSERT_TRUE(bank().loadBankFile(bankPath)); }, list, 1},
      {"Save", [&] { bank().addPreset("Zz New"); }, list, 1},
      {"rename", [&] { bank().renamePreset("Zz Other"); }, list, 1},
      {"Delete", [&] { bank().deletePreset(); }, list, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    handler.calls.clear();
    c.run();
    loop.fireTimers();
    // A preset that switches an LFO's sync changes titles too.
    EXPECT_EQ(handler.restartFlags() & ~kParamTitlesChanged, c.restart & ~kParamTitlesChanged);
    EXPECT_EQ(handler.restartFlags() & c.restart, c.restart);
    EXPECT_EQ(handler.count("perform"), 0) << "no edits for a whole program";
    EXPECT_EQ(handler.count("programList"), c.listChanges);
  }
  // After the bank load the names are the bank's again.
  ProgramListInfo listInfo{};
  vst->getProgramListInfo(0, &listInfo);
  EXPECT_EQ(listInfo.programCount, bank().count());
}

// Single values the plug-in sets itself reach the host as edits; the host's own are not echoed.
TEST_F(HostSync, MirroredAndDirectChangesReachTheHostAsEdits) {
  const int amount = param::lfoBase(1) + param::kLfoAmount;
  controller()->setParamNormalized(param::kLfoAmountDisplay, 0.75); // edits the shown LFO's amount
  plug->setParameterDirect(param::partial(1, 3), -20.0);           // a partial drawn on the panel
  loop.fireTimers();
  auto editsOf = [&](int index) {
    std::vector<double> values;
    for (size_t i = 0; i < handler.calls.size(); ++i)
      if (handler.calls[i].what == "perform" && handler.calls[i].id == ParamID(index)) {
        EXPECT_GT(i, 0u);
        EXPECT_EQ(handler.calls[i - 1], (ComponentHandler::Call{"begin", ParamID(index), 0}));
        values.push_back(handler.calls[i].value);
      }
    return values;
  };
  EXPECT_EQ(editsOf(amount), std::vector<double>{0.75});
  EXPECT_EQ(editsOf(param::partial(1, 3)), std::vector<double>{plug->getParam(param::partial(1, 3))->getNormalized()});
  EXPECT_TRUE(editsOf(param::kLfoAmountDisplay).empty()) << "the host's own value is not echoed";
  EXPECT_EQ(handler.count("begin"), handler.count("end"));
}

// A sync switch turns a rate into twelve tempo divisions: the host hears that titles changed and
// reads the new form.
TEST_F(HostSync, SyncSwitchesAnnounceTheRatesNewForm) {
  const int rate = param::lfoBase(1) + param::kLfoRate, sync = param::lfoBase(1) + param::kLfoSyncActive;
  ASSERT_EQ(info(rate).stepCount, 0);
  controller()->setParamNormalized(sync, 1.0);
  loop.fireTimers();
  EXPECT_TRUE(handler.restartFlags() & kParamTitlesChanged);
  ParameterInfo synced = info(rate);
  EXPECT_EQ(synced.stepCount, 11);
  EXPECT_TRUE(synced.flags & ParameterInfo::kIsList);
  EXPECT_EQ(text(synced.units), "");
  String128 division{};
  controller()->getParamStringByValue(rate, 1.0, division);
  EXPECT_EQ(text(division), "1/64");

  // The shared LFO panel: "Env Sync Display" switches the shown LFO and re-declares its own rate.
  handler.calls.clear();
  controller()->setParamNormalized(param::kLfoDisplay, 1.0 / 3.0); // LFO 2
  controller()->setParamNormalized(param::kEnvSyncDisplay, 1.0);
  loop.fireTimers();
  EXPECT_TRUE(handler.restartFlags() & kParamTitlesChanged);
  EXPECT_EQ(info(param::kLfoFreqDisplay).stepCount, 11);
  EXPECT_EQ(info(param::lfoBase(2) + param::kLfoRate).stepCount, 11);
}

// A session reopened the next day: the state of one instance restores into a fresh one with every
// value, the preset's name and its place in the list; a state saved before the header still loads.
TEST_F(HostSync, ASavedStateRestoresIntoAFreshInstance) {
  int preset = 0;
  while (preset < bank().count() && bank().name(preset) != "Bass FM Growl") ++preset;
  ASSERT_LT(preset, bank().count());
  bank().choosePreset(preset);
  const int lfoRate = param::lfoBase(2) + param::kLfoRate;
  controller()->setParamNormalized(param::lfoBase(2) + param::kLfoSyncActive, 1.0);
  controller()->setParamNormalized(lfoRate, std::sqrt(9.0 / 11.0)); // "1/16"
  controller()->setParamNormalized(param::kFilterCutoff, 0.42);
  controller()->setParamNormalized(param::midiMatrixSource(3), 10.0 / 123.0);
  controller()->setParamNormalized(param::kReverbMix, 0.3);
  controller()->setParamNormalized(param::partial(2, 5), 0.6);
  bank().renamePreset("My Growl");
  ASSERT_EQ(plug->getParam(lfoRate)->value(), 9.0);
  MemoryStream saved;
  ASSERT_EQ(component()->getState(&saved), kResultOk);
  MemoryStream unversioned;
  for (int i = 0; i < plug->paramCount(); ++i) {
    double value = plug->getParam(i)->value();
    unversioned.write(&value, sizeof value, nullptr);
  }

  for (MemoryStream* state : {&saved, &unversioned}) {
    SCOPED_TRACE(state == &saved ? "versioned" : "unversioned");
    auto* fresh = new IPlugVST3(std::make_unique<Vandrel>());
    Vandrel& restored = static_cast<Vandrel&>(fresh->plug());
    state->pos = 0;
    ASSERT_EQ(static_cast<IComponent*>(fresh)->setState(state), kResultOk);
    for (int i = 0; i < plug->paramCount(); ++i)
      EXPECT_EQ(restored.getParam(i)->value(), plug->getParam(i)->value()) << i << " " << plug->getParam(i)->name();
    if (state == &saved) {
      EXPECT_EQ(restored.presets().current(), preset);
      EXPECT_EQ(restored.presets().currentName(), "My Growl");
    } else {
      EXPECT_EQ(restored.presets().current(), 0) << "nothing tells the position";
    }
    EXPECT_EQ(fresh->release(), 0u);
  }
}

} // namespace
