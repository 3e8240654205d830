// The standalone program as a user starts it: under a private X server, playing through a private
// JACK server on its dummy backend, with the emulated synthesizer.
#include <gtest/gtest.h>

#include "../XvfbServer.h"
#include "../support/ChildProcess.h"
#include "../support/JackProbe.h"
#include "../support/ToneAnalysis.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
const std::string kProgram = std::string(OSTREL_BINARY_DIR) + "/app/Vandrel";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool windowExists(const std::string& display) {
  ChildProcess search({"xdotool", "search", "--name", "^Ostrel$"}, {{"DISPLAY", display}});
  return search.wait(std::chrono::seconds(5)) == 0;
}

class StandaloneProgram : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("ostrel-app-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Ostrel");
    server_ = "ostrel-app-" + std::to_string(::getpid());
    setenv("JACK_DEFAULT_SERVER", server_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    jack_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"jackd", "--no-realtime", "-n", server_, "-d", "dummy", "-r", "44100", "-p", "256"},
        std::map<std::string, std::string>{}, (folder_ / "jackd.log").string());
    ASSERT_TRUE(waitFor([&] { return JackProbe("ready", 1).ok(); }, std::chrono::seconds(10)));
    ASSERT_FALSE(xvfb_.name().empty());
  }
  void TearDown() override {
    program_.reset();
    jack_.reset();
    std::filesystem::remove_all(folder_);
  }
  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", xvfb_.name()}, {"APPDATA", folder_.string()}, {"JACK_DEFAULT_SERVER", server_},
            {"OSTREL_SHM_NAME", server_}};
  }
  void writeSettings(const std::string& midiInput) {
    std::ofstream(folder_ / "Ostrel" / "settings.ini")
        << "[audio]\ndriver=1\nindev=system\noutdev=system\nsr=44100\niovs=256\nsigvs=64\n[midi]\nindev=" << midiInput
        << "\n";
  }

  Xvfb xvfb_;
  std::filesystem::path folder_;
  std::string server_;
  std::unique_ptr<ChildProcess> jack_;
  std::unique_ptr<ChildProcess> program_;
};
} // namespace

TEST_F(StandaloneProgram, StartsWritesItsSettingsAndAllowsOneInstance) {
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, environment(),
                                            (folder_ / "first.log").string());
  ASSERT_TRUE(waitFor([&] { return windowExists(xvfb_.name()); }, std::chrono::seconds(20))) << slurp(folder_ / "first.log");
  const std::string settings = slurp(folder_ / "Ostrel" / "settings.ini");
  EXPECT_NE(settings.find("[audio]\ndriver=0\nindev=Default Device\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("[midi]\nindev=off\noutdev=off\n"), std::string::npos) << settings;

  // A second start only brings the first window forward.
  ChildProcess second({kProgram, "--emulate"}, environment(), (folder_ / "second.log").string());
  EXPECT_EQ(second.wait(std::chrono::seconds(10)), 0);
  EXPECT_TRUE(program_->running());

  // Closing the program leaves no shared block behind.
  program_->terminate();
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + server_));
}

TEST_F(StandaloneProgram, PlaysAJackMidiNoteThroughItsJackOutput) {
  JackProbe probe("probe", 44100 * 3);
  ASSERT_TRUE(probe.ok());
  writeSettings(probe.midiPortName());
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, environment(),
                                            (folder_ / "play.log").string());
  ASSERT_TRUE(waitFor([&] { return !probe.ports("Ostrel:out", true, true).empty(); }, std::chrono::seconds(20)))
      << slurp(folder_ / "play.log");
  auto outputs = probe.ports("Ostrel:out", true, true);
  // The program's client may still be activating its stream when its ports first show.
  ASSERT_TRUE(waitFor([&] { return probe.connect(outputs[0], probe.inputPortName()); }, std::chrono::seconds(10)))
      << outputs[0] << " to " << probe.inputPortName();
  // The first instance without tuning data owns the link at once and tunes the unit a second
  // later; the run ends by saving the tuning data file, and then the program plays.
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder_ / "Ostrel" / "Internal Data.dat"); },
                      std::chrono::seconds(90)))
      << slurp(folder_ / "play.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  probe.sendMidi({0x90, 69, 110});
  probe.startCapture();
  ASSERT_TRUE(waitFor([&] { return probe.frames() >= 44100u * 2; }, std::chrono::seconds(10)));
  probe.sendMidi({0x80, 69, 0});
  std::vector<double> tail(probe.left().begin() + 44100, probe.left().begin() + 44100 + 16384);
  double peak = 0;
  for (double x : tail) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.005) << slurp(folder_ / "play.log");
  double f = tone::peakFrequency(tail, probe.sampleRate(), 440.0, 100.0);
  EXPECT_NEAR(tone::cents(f, 440.0), 0.0, 25.0) << f << " Hz";
}
