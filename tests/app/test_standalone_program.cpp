// The standalone program as a user starts it: under a private X server, playing through a private
// JACK server on its dummy backend, with the emulated synthesizer.
#include <gtest/gtest.h>

#include "../XvfbServer.h"
#include "../support/ChildProcess.h"
#include "../support/JackProbe.h"
#include "../support/PictureSimilarity.h"
#include "../support/ScreenCapture.h"
#include "../support/ToneAnalysis.h"
#include "app/MenuBarSurface.h"
#include "app/NoAudioNotice.h"
#include "app/PreferencesSurface.h"
#include "app/StandaloneApp.h"
#include "editor/PanelZoom.h"
#include "kit/IPopupMenuLayer.h"

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {
const std::string kProgram = OSTREL_PROGRAM;

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool windowTitled(const std::string& display, const std::string& title) {
  ChildProcess search({"xdotool", "search", "--name", "^" + title + "$"}, {{"DISPLAY", display}}, "/dev/null");
  return search.wait(std::chrono::seconds(5)) == 0;
}

bool windowExists(const std::string& display) { return windowTitled(display, "Ostrel"); }

// The frames of a whole 24-bit stereo WAV file: -1 unless its header agrees with its length.
long wavFrames(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0) return -1;
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
  };
  if (le32(4) != bytes.size() - 8 || le32(40) != bytes.size() - 44 || le32(40) % 6 != 0) return -1;
  return static_cast<long>(le32(40) / 6);
}

// Clicks the middle of a rectangle of the window with that exact title, top moved down by dy.
bool clickIn(const std::string& display, const std::string& title, const IRECT& r, int dy = 0) {
  ChildProcess click({"xdotool", "search", "--name", "^" + title + "$", "mousemove", "--window", "%1",
                      std::to_string((r.L + r.R) / 2), std::to_string((r.T + r.B) / 2 + dy), "click", "1"},
                     {{"DISPLAY", display}}, "/dev/null");
  return click.wait(std::chrono::seconds(5)) == 0;
}

// Where an item of a menu opened below anchor on a surface of that size is drawn.
IRECT menuItem(int width, int height, const std::vector<std::string>& items, const IRECT& anchor, int index) {
  ShellPlug plug;
  IGraphics surface(plug, width, height);
  IPopupMenu menu;
  for (const std::string& item : items) menu.addItem(item);
  return IPopupMenuLayer(surface, menu, anchor).itemRect(index);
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

  // Connects the program's left output to the probe, waits until the program has tuned the unit
  // (the first instance without tuning data owns the link at once and tunes a second later; the
  // run ends by saving the tuning data file), plays A4 from the probe's MIDI port and hears it.
  void expectTheProbesNoteHeard(JackProbe& probe, const std::filesystem::path& log) {
    ASSERT_TRUE(waitFor([&] { return !probe.ports("Ostrel:out", true, true).empty(); }, std::chrono::seconds(20)))
        << slurp(log);
    auto outputs = probe.ports("Ostrel:out", true, true);
    // The program's client may still be activating when its ports first show.
    ASSERT_TRUE(waitFor([&] { return probe.connect(outputs[0], probe.inputPortName()); }, std::chrono::seconds(10)))
        << outputs[0] << " to " << probe.inputPortName();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder_ / "Ostrel" / "Internal Data.dat"); },
                        std::chrono::seconds(90)))
        << slurp(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    probe.sendMidi({0x90, 69, 110});
    probe.startCapture();
    ASSERT_TRUE(waitFor([&] { return probe.frames() >= 44100u * 2; }, std::chrono::seconds(10)));
    probe.sendMidi({0x80, 69, 0});
    std::vector<double> tail(probe.left().begin() + 44100, probe.left().begin() + 44100 + 16384);
    double peak = 0;
    for (double x : tail) peak = std::max(peak, std::fabs(x));
    ASSERT_GT(peak, 0.005) << slurp(log);
    double f = tone::peakFrequency(tail, probe.sampleRate(), 440.0, 100.0);
    EXPECT_NEAR(tone::cents(f, 440.0), 0.0, 25.0) << f << " Hz";
  }

  Xvfb xvfb_{"1920x1200x24"}; // room for the window at 200 %
  std::filesystem::path folder_;
  std::string server_;
  std::unique_ptr<ChildProcess> jack_;
  std::unique_ptr<ChildProcess> program_;
};
} // namespace

// The options a user types in a terminal answer and exit at once, without a display or a server.
TEST(StandaloneProgramOptions, AnswerAndExitWithTheirStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* printed;
  };
  const Case cases[] = {
      {{"--version"}, 0, "ostrel " OSTREL_VERSION "\n"},
      {{"-h"}, 0, "Usage: ostrel"},
      {{"--help"}, 0, "--version"},
      {{"--emulate", "--help"}, 0, "Usage: ostrel"},
      {{"-x"}, 2, "unknown option -x"},
      {{"--versions"}, 2, "Usage: ostrel"},
  };
  const std::filesystem::path log = std::filesystem::temp_directory_path() / ("ostrel-options-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // No display: an option that started the program would fail instead of answering.
    ChildProcess program(argv, {{"DISPLAY", ""}, {"APPDATA", "/nonexistent"}}, log.string());
    EXPECT_EQ(program.wait(std::chrono::seconds(10)), c.status);
    EXPECT_NE(slurp(log).find(c.printed), std::string::npos) << slurp(log);
  }
  std::filesystem::remove(log);
}

// A first start (no settings file) with a JACK server running plays through it and says so.
TEST_F(StandaloneProgram, StartsOnTheJackServerWritesItsSettingsAndAllowsOneInstance) {
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, environment(),
                                            (folder_ / "first.log").string());
  ASSERT_TRUE(waitFor([&] { return windowExists(xvfb_.name()); }, std::chrono::seconds(20))) << slurp(folder_ / "first.log");
  EXPECT_NE(slurp(folder_ / "first.log").find("no settings yet: playing through JACK\n"), std::string::npos)
      << slurp(folder_ / "first.log");
  const std::string settings = slurp(folder_ / "Ostrel" / "settings.ini");
  EXPECT_NE(settings.find("[audio]\ndriver=1\nindev=Default Device\noutdev=Default Device\n"), std::string::npos)
      << settings;
  EXPECT_NE(settings.find("\nsr=44100\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("[midi]\nindev=off\noutdev=off\n"), std::string::npos) << settings;

  // A second start only brings the first window forward.
  ChildProcess second({kProgram, "--emulate"}, environment(), (folder_ / "second.log").string());
  EXPECT_EQ(second.wait(std::chrono::seconds(10)), 0);
  EXPECT_TRUE(program_->running());

  // Closing the program leaves no shared block behind.
  program_->terminate();
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + server_));
}

// With no audio server at all and no settings, the panel's bottom row says that nothing plays and
// how to choose a device; a click on it opens the Preferences dialog.
TEST_F(StandaloneProgram, WithoutAnyAudioServerThePanelSaysSoAndLeadsToThePreferences) {
  const std::filesystem::path noAlsa = folder_ / "no-alsa.conf";
  std::ofstream(noAlsa).close();
  auto env = environment();
  env["JACK_DEFAULT_SERVER"] = server_ + "-absent";
  env["PULSE_SERVER"] = "unix:" + (folder_ / "no-pulse").string();
  env["ALSA_CONFIG_PATH"] = noAlsa.string();
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, env,
                                            (folder_ / "silent.log").string());
  const std::string display = xvfb_.name();
  ASSERT_TRUE(waitFor([&] { return windowExists(display); }, std::chrono::seconds(20))) << slurp(folder_ / "silent.log");
  const std::string log = slurp(folder_ / "silent.log");
  EXPECT_NE(log.find("neither JACK, PulseAudio nor ALSA's default device plays\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(NoAudioNotice::kMessage) + "\n"), std::string::npos) << log;
  EXPECT_NE(slurp(folder_ / "Ostrel" / "settings.ini").find("[audio]\ndriver=0\n"), std::string::npos);

  // The message's red letters stand on the bottom row, where the folder line is otherwise.
  const std::string shot = std::string(OSTREL_BINARY_DIR) + "/standalone-no-audio.png";
  const IRECT row = NoAudioNotice::kRect;
  auto redLetters = [&] {
    if (!captureWindowPng(display, "Ostrel", shot)) return 0;
    cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
    int count = 0;
    if (cairo_image_surface_get_height(image) >= MenuBarSurface::kHeight + row.B) {
      const int stride = cairo_image_surface_get_stride(image);
      for (int y = row.T; y < row.B; ++y)
        for (int x = row.L; x < row.R; ++x) {
          const uint32_t p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image) +
                                                         (y + MenuBarSurface::kHeight) * stride)[x];
          if ((p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 100 && (p & 0xFF) < 100) ++count;
        }
    }
    cairo_surface_destroy(image);
    return count;
  };
  EXPECT_TRUE(waitFor([&] { return redLetters() > 200; }, std::chrono::seconds(10))) << redLetters();
  ASSERT_TRUE(clickIn(display, "Ostrel", row, MenuBarSurface::kHeight));
  EXPECT_TRUE(waitFor([&] { return windowTitled(display, "Preferences"); }, std::chrono::seconds(10)));
}

TEST_F(StandaloneProgram, PlaysAJackMidiNoteThroughItsJackOutput) {
  JackProbe probe("probe", 44100 * 3);
  ASSERT_TRUE(probe.ok());
  writeSettings(probe.midiPortName());
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, environment(),
                                            (folder_ / "play.log").string());
  expectTheProbesNoteHeard(probe, folder_ / "play.log");
}

// Under JACK the program is one client, "Ostrel", with MIDI ports of its own beside its audio
// ports: after a first start (no settings) they are listed, and a note another client sends to
// "Ostrel:midi_in" is heard at its pitch.
TEST_F(StandaloneProgram, FirstStartPlaysANoteSentToItsOwnMidiPort) {
  JackProbe probe("probe", 44100 * 3);
  ASSERT_TRUE(probe.ok());
  const std::filesystem::path log = folder_ / "ports.log";
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, environment(), log.string());
  const std::vector<std::string> own = {"Ostrel:outport 0", "Ostrel:outport 1", "Ostrel:inport 0",
                                        "Ostrel:inport 1",  "Ostrel:midi_in",   "Ostrel:midi_out"};
  std::string listed;
  auto listsEveryPort = [&] {
    ChildProcess lsp({"jack_lsp"}, {{"JACK_DEFAULT_SERVER", server_}}, (folder_ / "jack_lsp.txt").string());
    lsp.wait(std::chrono::seconds(5));
    listed = slurp(folder_ / "jack_lsp.txt");
    if (std::all_of(own.begin(), own.end(), [&](const std::string& port) { return listed.find(port + "\n") != std::string::npos; }))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return false;
  };
  ASSERT_TRUE(waitFor(listsEveryPort, std::chrono::seconds(20))) << listed << slurp(log);
  // No second client of the program's: its MIDI lives in the one named for it.
  EXPECT_EQ(listed.find("RtMidi"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Ostrel-"), std::string::npos) << listed;
  ASSERT_TRUE(probe.connect(probe.midiPortName(), "Ostrel:midi_in"));
  expectTheProbesNoteHeard(probe, log);
}

TEST_F(StandaloneProgram, PreferencesFromTheMenuRestartTheStreamAndQuitEndsCleanly) {
  writeSettings("off");
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, environment(),
                                            (folder_ / "menu.log").string());
  const std::string display = xvfb_.name();
  ASSERT_TRUE(waitFor([&] { return slurp(folder_ / "menu.log").find("256 iovs, 64 sigvs") != std::string::npos; },
                      std::chrono::seconds(20)))
      << slurp(folder_ / "menu.log");
  ASSERT_TRUE(waitFor([&] { return windowExists(display); }, std::chrono::seconds(20)));

  // The menu bar sits above the panel, in the dialogs' face colour, once the first redraw is shown.
  const std::string shot = std::string(OSTREL_BINARY_DIR) + "/standalone-window.png";
  int width = 0, height = 0;
  uint32_t barPixel = 0;
  auto capture = [&] {
    if (!captureWindowPng(display, "Ostrel", shot)) return false;
    cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
    width = cairo_image_surface_get_width(image);
    height = cairo_image_surface_get_height(image);
    if (width > 400) barPixel = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image))[400] & 0xFFFFFF;
    cairo_surface_destroy(image);
    return barPixel == 0xF0F0F0u;
  };
  EXPECT_TRUE(waitFor(capture, std::chrono::seconds(10))) << std::hex << barPixel;
  EXPECT_EQ(width, IGraphics::kDefaultWidth);
  EXPECT_EQ(height, MenuBarSurface::kHeight + IGraphics::kDefaultHeight);

  // The File menu opens over the panel's top edge; its items are drawn in the panel's window.
  MenuBarSurface bar(IGraphics::kDefaultWidth);
  const IRECT file = bar.fileTitle();
  const IRECT anchor(file.L, file.T - MenuBarSurface::kHeight, file.R, file.B - MenuBarSurface::kHeight);
  const std::vector<std::string> fileItems = {"Preferences...", "Quit"};
  auto chooseFromFileMenu = [&](int item) {
    ASSERT_TRUE(clickIn(display, "Ostrel", file));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    IRECT itemRect = menuItem(IGraphics::kDefaultWidth, IGraphics::kDefaultHeight, fileItems, anchor, item);
    ASSERT_TRUE(clickIn(display, "Ostrel", itemRect, MenuBarSurface::kHeight));
  };
  chooseFromFileMenu(0);
  ASSERT_TRUE(waitFor([&] { return windowTitled(display, "Preferences"); }, std::chrono::seconds(10)));
  // The dialog is modal: "Quit" cannot be reached while it is open.
  chooseFromFileMenu(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(program_->running());

  // The layout of the dialog, from a dialog of the same kind that opens no device.
  StandaloneApp idle;
  PreferencesDialog idleDialog(idle);
  PreferencesSurface layout(idleDialog);
  const IRECT signalBox = layout.box(PreferencesSurface::signalVector).box();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(clickIn(display, "Preferences", signalBox));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int size128 = static_cast<int>(std::find(kSignalVectorSizes.begin(), kSignalVectorSizes.end(), "128") -
                                       kSignalVectorSizes.begin());
  ASSERT_TRUE(clickIn(display, "Preferences",
                      menuItem(PreferencesSurface::kWidth, PreferencesSurface::kHeight, kSignalVectorSizes, signalBox,
                               size128)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(clickIn(display, "Preferences", layout.button(PreferencesSurface::okButton).rect()));
  EXPECT_TRUE(waitFor([&] { return slurp(folder_ / "menu.log").find("256 iovs, 128 sigvs") != std::string::npos; },
                      std::chrono::seconds(10)))
      << slurp(folder_ / "menu.log");
  EXPECT_TRUE(waitFor([&] { return !windowTitled(display, "Preferences"); }, std::chrono::seconds(10)));
  EXPECT_NE(slurp(folder_ / "Ostrel" / "settings.ini").find("sigvs=128\n"), std::string::npos);

  chooseFromFileMenu(1);
  EXPECT_EQ(program_->wait(std::chrono::seconds(20)), 0) << slurp(folder_ / "menu.log");
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + server_));
}

// Takes as a musician makes them in a fresh configuration: no recording folder set, so they land
// in the music folder of the home folder. One ends with the record button; the program is closed
// while the next one runs, and that one is finished as a file too.
TEST_F(StandaloneProgram, TakesLandInTheMusicFolderAndClosingFinishesTheOneRunning) {
  writeSettings("off");
  const std::filesystem::path home = folder_ / "home";
  std::filesystem::create_directories(home);
  auto env = environment();
  env["HOME"] = home.string();
  env["XDG_CONFIG_HOME"] = (home / ".config").string();
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, env,
                                            (folder_ / "takes.log").string());
  const std::string display = xvfb_.name();
  ASSERT_TRUE(waitFor([&] { return slurp(folder_ / "takes.log").find("256 iovs, 64 sigvs") != std::string::npos; },
                      std::chrono::seconds(20)))
      << slurp(folder_ / "takes.log");
  ASSERT_TRUE(waitFor([&] { return windowExists(display); }, std::chrono::seconds(20)));
  // Without tuning data the program takes the link and tunes the unit; then it plays.
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder_ / "Ostrel" / "Internal Data.dat"); },
                      std::chrono::seconds(90)))
      << slurp(folder_ / "takes.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const IRECT record(778, 488, 793, 503);

  const std::filesystem::path takes = home / "Music" / "Ostrel";
  ASSERT_TRUE(clickIn(display, "Ostrel", record, MenuBarSurface::kHeight));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  ASSERT_TRUE(clickIn(display, "Ostrel", record, MenuBarSurface::kHeight));
  EXPECT_TRUE(waitFor([&] { return wavFrames(takes / "Ostrel Render 1.wav") > 0; }, std::chrono::seconds(10)))
      << slurp(folder_ / "takes.log");

  ASSERT_TRUE(clickIn(display, "Ostrel", record, MenuBarSurface::kHeight));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(std::filesystem::exists(takes / "Ostrel Render 2.wav"));
  ::kill(program_->pid(), SIGTERM);
  EXPECT_EQ(program_->wait(std::chrono::seconds(20)), 0) << slurp(folder_ / "takes.log");

  const long first = wavFrames(takes / "Ostrel Render 1.wav"), second = wavFrames(takes / "Ostrel Render 2.wav");
  // What was recorded between the clicks, give or take the clicks' own delays on a busy machine.
  EXPECT_GT(first, 44100) << slurp(folder_ / "takes.log");
  EXPECT_LT(first, 44100 * 4);
  EXPECT_GT(second, 44100 / 2);
  EXPECT_LT(second, 44100 * 7 / 2);
}

// The panel's zoom chosen from the View menu, and the window resized as a window manager does:
// each time the window takes the new size and shows the same panel, drawn at that size.
TEST_F(StandaloneProgram, ZoomFromTheViewMenuAndAResizedWindowShowThePanelAtTheirSize) {
  writeSettings("off");
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "--emulate"}, environment(),
                                            (folder_ / "zoom.log").string());
  const std::string display = xvfb_.name();
  ASSERT_TRUE(waitFor([&] { return slurp(folder_ / "zoom.log").find("256 iovs, 64 sigvs") != std::string::npos; },
                      std::chrono::seconds(20)))
      << slurp(folder_ / "zoom.log");
  ASSERT_TRUE(waitFor([&] { return windowExists(display); }, std::chrono::seconds(20)));

  // The panel part of the window at a scale, once the window has that size and (with a reference
  // given) shows that panel: the children are redrawn a tick after the frame is resized.
  // Measured 0.96 to 0.94 at 150 % and 200 %; see PanelScale.EveryScaleShowsTheSamePanel.
  const std::string shot = std::string(OSTREL_BINARY_DIR) + "/standalone-zoom.png";
  double similarity = 0.0;
  auto showsAt = [&](double scale, Grey& panel, const Grey* reference) {
    const int width = std::lround(IGraphics::kDefaultWidth * scale);
    const int bar = std::lround(MenuBarSurface::kHeight * scale);
    const int height = bar + std::lround(IGraphics::kDefaultHeight * scale);
    return waitFor([&] {
      if (!captureWindowPng(display, "Ostrel", shot)) return false;
      cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
      bool sized = cairo_image_surface_get_width(image) == width && cairo_image_surface_get_height(image) == height;
      if (sized) {
        cairo_surface_t* part = cairo_surface_create_for_rectangle(image, 0, bar, width, height - bar);
        panel = toGrey(part, scale, IGraphics::kDefaultWidth, IGraphics::kDefaultHeight);
        cairo_surface_destroy(part);
      }
      cairo_surface_destroy(image);
      if (!sized) return false;
      if (reference) {
        similarity = structuralSimilarity(*reference, panel);
        return similarity > 0.9;
      }
      // Without a reference: once the panel is drawn (a blank window is one grey).
      double mean = 0.0, spread = 0.0;
      for (double v : panel.values) mean += v / panel.values.size();
      for (double v : panel.values) spread += (v - mean) * (v - mean) / panel.values.size();
      return spread > 400.0;
    }, std::chrono::seconds(10));
  };
  Grey atFirst, zoomed, resized;
  ASSERT_TRUE(showsAt(1.0, atFirst, nullptr));

  MenuBarSurface bar(IGraphics::kDefaultWidth);
  const IRECT view = bar.viewTitle();
  std::vector<std::string> zoomItems;
  for (int percent : zoom::kPercents) zoomItems.push_back(zoom::itemText(percent));
  ASSERT_TRUE(clickIn(display, "Ostrel", view));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const IRECT anchor(view.L, view.T - MenuBarSurface::kHeight, view.R, view.B - MenuBarSurface::kHeight);
  ASSERT_TRUE(clickIn(display, "Ostrel", menuItem(IGraphics::kDefaultWidth, IGraphics::kDefaultHeight, zoomItems, anchor, 2),
                      MenuBarSurface::kHeight));
  EXPECT_TRUE(showsAt(1.5, zoomed, &atFirst)) << similarity << "\n" << slurp(folder_ / "zoom.log");
  EXPECT_NE(slurp(folder_ / "Ostrel" / "Preferences.txt").find("\nZoom = 150\n"), std::string::npos);

  // Moved to the screen's corner first: the capture needs the whole window on the screen.
  ChildProcess resize({"xdotool", "search", "--name", "^Ostrel$", "windowmove", "--sync", "%1", "0", "0", "windowsize", "%1",
                       "1600", "1066"},
                      {{"DISPLAY", display}}, "/dev/null");
  ASSERT_EQ(resize.wait(std::chrono::seconds(5)), 0);
  EXPECT_TRUE(showsAt(2.0, resized, &atFirst)) << similarity << "\n" << slurp(folder_ / "zoom.log");

  ::kill(program_->pid(), SIGTERM);
  EXPECT_EQ(program_->wait(std::chrono::seconds(20)), 0) << slurp(folder_ / "zoom.log");
}
