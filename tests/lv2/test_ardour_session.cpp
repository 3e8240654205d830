// The LV2 instrument in a real host: a headless Ardour 7 session on its Dummy backend finds it
// among its LV2 plug-ins, plays a held A3 on it against the emulated unit in real time and records
// it; the take holds the note at its pitch.
#include "../support/ArdourSession.h"
#include "../support/ChildProcess.h"
#include "../support/PluginEnvironment.h"
#include "../support/ToneAnalysis.h"

#include "core/SharedBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static PluginEnvironment environment("ardour-lv2");

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000.0;

// The session (tests/support/ArdourSession.h) with a held A3 ("NOTE on-sample off-sample",
// transport samples).
const char* const kScript = R"lua(
ARDOUR.LuaAPI.usleep(1500000)
local on = Session:transport_sample()
send(0x90, 57, 100)
ARDOUR.LuaAPI.usleep(2000000)
print("NOTE " .. on .. " " .. Session:transport_sample())
send(0x80, 57, 0)
ARDOUR.LuaAPI.usleep(500000)
)lua";

TEST(ArdourSessionLv2, PlaysAHeldNoteAtItsPitch) {
  ASSERT_TRUE(fs::exists(ardour::kLua)) << "the ardour package (scripts/setup installs it)";
  const fs::path base = environment.folder();
  const fs::path session = base / "session", log = base / "ardour.log";
  std::map<std::string, std::string> hostEnv = ardour::privateFolders(base / "home");
  hostEnv["LV2_PATH"] = std::string(OSTREL_LV2_PATH) + ":/usr/lib/lv2";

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

  const fs::path scriptPath = base / "session.lua";
  std::ofstream(scriptPath) << ardour::instrumentSessionScript(session, "LV2", kScript);
  {
    ChildProcess host({ardour::kLua, scriptPath.string()}, hostEnv, log.string());
    ASSERT_EQ(host.wait(std::chrono::seconds(90)), 0) << std::ifstream(log).rdbuf();
  }
  ASSERT_EQ(ardour::lines(log, "DONE").size(), 1u) << std::ifstream(log).rdbuf();

  std::vector<double> take = ardour::leftChannelOfTake(session);
  ASSERT_FALSE(take.empty()) << "no take was recorded";
  std::vector<std::string> notes = ardour::lines(log, "NOTE ");
  ASSERT_EQ(notes.size(), 1u);
  long on = 0, off = 0;
  std::istringstream(notes[0]) >> on >> off;
  // The middle of the held note, well inside it whatever the round trip.
  const size_t from = size_t(on + kRate * 0.6), to = size_t(off - kRate * 0.1);
  ASSERT_LT(from, to);
  ASSERT_LE(to, take.size());
  std::vector<double> held(take.begin() + long(from), take.begin() + long(to));
  double sum = 0.0;
  for (double x : held) sum += x * x;
  EXPECT_GT(std::sqrt(sum / held.size()), 0.01) << "the note is heard";
  // The same margin as the module tests' notes (1.5 %): pauses of a busy machine move the returned
  // audio's alignment for a moment (seen: 11 cents with a load of 11 on two cores).
  EXPECT_NEAR(tone::cents(tone::peakFrequency(held, kRate, 220.0, 100.0), 220.0), 0.0, 25.0) << "A3 at its pitch";
}

} // namespace
