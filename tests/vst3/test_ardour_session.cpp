// The instrument in a real host: a headless Ardour 7 session on its Dummy backend, playing the
// emulated unit in real time. Ardour lists the plug-in's presets, selects two of them, and records
// a note of each into an audio track; the take must sound different after the selection.
#include "../support/ArdourSession.h"
#include "../support/ChildProcess.h"
#include "../support/PluginEnvironment.h"
#include "../support/ToneAnalysis.h"

#include "core/SharedBlock.h"
#include "kit/IPlugBase.h"
#include "presets/BankFile.h"
#include "presets/FactoryBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

static PluginEnvironment environment("ardour");

namespace {

namespace fs = std::filesystem;

constexpr const char* kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
constexpr double kRate = 48000.0;
const char* const kPresetNames[2] = {"Bass Analog Classic", "Lead Whistle Sine"};

// The session (tests/support/ArdourSession.h) with the host's preset list printed ("PRESET
// name"), then for each preset its selection ("LOADED name true") and a held A3 ("NOTE on-sample
// off-sample", transport samples).
const char* const kScript = R"lua(
local plugin = insert:plugin(0)
local k = 0
while true do
  local preset = plugin:preset_by_uri(string.format("VST3-P:%s:%04d", plugin:unique_id(), k))
  if not preset or not preset.valid then break end
  print("PRESET " .. preset.label)
  k = k + 1
end
ARDOUR.LuaAPI.usleep(1000000)
for _, name in ipairs(PRESETS) do
  local preset = plugin:preset_by_label(name)
  print("LOADED " .. name .. " " .. tostring(preset ~= nil and preset.valid and plugin:load_preset(preset)))
  ARDOUR.LuaAPI.usleep(300000)
  local on = Session:transport_sample()
  send(0x90, 57, 100)
  ARDOUR.LuaAPI.usleep(2000000)
  print("NOTE " .. on .. " " .. Session:transport_sample())
  send(0x80, 57, 0)
  ARDOUR.LuaAPI.usleep(800000)
end
)lua";

// The level of the sub-octave (110 Hz) against the note's own fundamental (220 Hz), in dB: the
// first preset's third oscillator plays an octave down, the second preset is a lone sine.
double subOctaveDb(const std::vector<double>& note) {
  return 20.0 * std::log10(tone::magnitudeAt(note, kRate, 110.0) / tone::magnitudeAt(note, kRate, 220.0));
}

double rms(const std::vector<double>& x) {
  double sum = 0.0;
  for (double v : x) sum += v * v;
  return std::sqrt(sum / std::max<size_t>(1, x.size()));
}

TEST(ArdourSession, ListsThePresetsAndSelectingOneChangesTheSound) {
  ASSERT_TRUE(fs::exists(ardour::kLua) && fs::exists(kScanner)) << "the ardour package (scripts/setup installs it)";
  const fs::path base = environment.folder();
  const fs::path home = base / "home", session = base / "session", log = base / "ardour.log";
  // The built-in factory bank, as a first start writes it.
  fs::remove(environment.folder() / "Ostrel" / "Factory Bank.fxb");
  std::map<std::string, std::string> hostEnv = ardour::privateFolders(home);
  hostEnv["VST3_PATH"] = fs::path(OSTREL_VST3_BUNDLE).parent_path().string();

  // The host scans the plug-in in a process of its own, with a user folder and block of its own.
  {
    auto env = hostEnv;
    env["LD_LIBRARY_PATH"] = "/usr/lib/ardour7";
    env["APPDATA"] = (base / "scan").string();
    env["OSTREL_SHM_NAME"] = SharedBlock::blockName() + "-scan";
    ChildProcess scan({kScanner, "-f", OSTREL_VST3_BUNDLE}, env, (base / "scan.log").string());
    ASSERT_EQ(scan.wait(std::chrono::seconds(60)), 0);
  }

  // Another instance (the standalone program, say) holds slot 0 with the tuning data and has
  // handed the link to the next instance, slot 1: the one the session creates.
  TuningData tuning = PluginEnvironment::trueTuning();
  const char folder[SharedBlock::kFolderFieldSize] = {};
  SharedBlock standalone(&tuning, folder);
  {
    SharedBlock handover(nullptr, folder);
    ASSERT_EQ(handover.slot(), 1);
    ASSERT_TRUE(handover.requestLink());
  }

  std::ostringstream body;
  body << "PRESETS = {\"" << kPresetNames[0] << "\", \"" << kPresetNames[1] << "\"}\n" << kScript;
  const fs::path scriptPath = base / "session.lua";
  std::ofstream(scriptPath) << ardour::instrumentSessionScript(session, "VST3", body.str());
  {
    ChildProcess host({ardour::kLua, scriptPath.string()}, hostEnv, log.string());
    ASSERT_EQ(host.wait(std::chrono::seconds(90)), 0) << std::ifstream(log).rdbuf();
  }
  ASSERT_EQ(ardour::lines(log, "DONE").size(), 1u) << std::ifstream(log).rdbuf();

  // The host lists the presets of the factory bank, by name and in order.
  std::span<const uint8_t> bank = factoryBankBytes();
  auto presets = bankfile::decodeBank(bank.data(), bank.size(), fourCharCode("Vdrl"), 474);
  ASSERT_TRUE(presets);
  std::vector<std::string> names;
  for (const Preset& p : *presets) names.push_back(p.name);
  EXPECT_EQ(ardour::lines(log, "PRESET "), names);
  EXPECT_EQ(ardour::lines(log, "LOADED "),
            (std::vector<std::string>{std::string(kPresetNames[0]) + " true", std::string(kPresetNames[1]) + " true"}));

  // The take: the middle of each held note, well inside it whatever the round trip.
  std::vector<double> take = ardour::leftChannelOfTake(session);
  ASSERT_FALSE(take.empty()) << "no take was recorded";
  std::vector<std::string> notes = ardour::lines(log, "NOTE ");
  ASSERT_EQ(notes.size(), 2u);
  double level[2], sub[2];
  for (int n = 0; n < 2; ++n) {
    long on = 0, off = 0;
    std::istringstream(notes[n]) >> on >> off;
    size_t from = size_t(on + kRate * 0.6), to = size_t(off - kRate * 0.1);
    ASSERT_LT(from, to);
    ASSERT_LE(to, take.size());
    std::vector<double> held(take.begin() + long(from), take.begin() + long(to));
    level[n] = rms(held);
    sub[n] = subOctaveDb(held);
  }
  EXPECT_GT(level[0], 0.01) << "the first preset is heard";
  EXPECT_GT(level[1], 0.01) << "the second preset is heard";
  EXPECT_GT(sub[0] - sub[1], 12.0) << "the sub-octave of the first preset is gone in the second: " << sub[0]
                                   << " dB, then " << sub[1] << " dB";
}

} // namespace
