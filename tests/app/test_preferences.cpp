// The Preferences dialog over the running program's devices: a private JACK server on its dummy
// backend (4 capture and 6 playback channels) and the emulated synthesizer.
#include "app/AboutSurface.h"
#include "app/MainWindow.h"
#include "app/MenuBarSurface.h"
#include "app/PreferencesDialog.h"
#include "app/PreferencesSurface.h"
#include "app/StandaloneApp.h"
#include "core/Vandrel.h"
#include "kit/IGraphicsHeadless.h"
#include "kit/IScriptedDialogs.h"

#include "../support/ChildProcess.h"
#include "../support/JackProbe.h"
#include "../support/PluginEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {
// Index of text in items, or -1 when it is absent; the tests pass that straight to the choose
// calls.
int indexOf(const std::vector<std::string>& items, const std::string& text) {
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The texts "1" to count; a count of 0 gives an empty list.
std::vector<std::string> numbers(int count) {
  std::vector<std::string> texts;
  for (int n = 1; n <= count; ++n) texts.push_back(std::to_string(n));
  return texts;
}

// Starts jackd on its dummy backend at 44100 Hz with 256-frame periods, under a server name unique
// to this process.
class JackServer {
public:
  explicit JackServer(const std::filesystem::path& log) {
    name_ = "ostrel-prefs-" + std::to_string(::getpid());
    // Set before the server starts and before the program opens a client, so clients in this
    // process reach this server.
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "44100", "-p", "256",
                                 "-C", "4", "-P", "6"},
        std::map<std::string, std::string>{}, log.string());
    // Ready once the probe succeeds within 10 seconds; otherwise ready() is false and the test
    // stops in SetUp.
    ready_ = waitFor([] { return JackProbe("ready", 1).ok(); }, std::chrono::seconds(10));
  }
  bool ready() const { return ready_; }

private:
  std::string name_;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
};

// The program started on the JACK driver with the JACK system device, IO vector 256 and signal
// vector 64, and its Preferences dialog opened.
struct PreferencesFixture {
  // Member order matters: the environment's folder exists before the server logs there, and the
  // server runs before the app is built. Destruction runs in reverse, app first.
  PluginEnvironment environment{"prefs"};
  JackServer jack{environment.folder() / "jackd.log"};
  StandaloneApp app;
  PreferencesDialog dialog{app};

  // The settings file is written before app.start, so the program starts with these choices.
  explicit PreferencesFixture(const std::string& device = "system") {
    std::ofstream(environment.folder() / "Ostrel" / "settings.ini")
        << "[audio]\ndriver=1\nindev=" << device << "\noutdev=" << device
        << "\nsr=44100\niovs=256\nsigvs=64\n[midi]\nindev=off\noutdev=off\n";
    app.start();
    dialog.open();
  }
  const PreferencesLists& lists() const { return dialog.lists(); }
  // Reads the file as it is now, after start-up or OK rewrote it.
  std::string settingsFile() const {
    std::ifstream in(environment.folder() / "Ostrel" / "settings.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

class Preferences : public ::testing::Test {
protected:
  // Stops the test early when the server or the stream did not start, rather than failing every
  // check.
  void SetUp() override {
    f_ = std::make_unique<PreferencesFixture>();
    ASSERT_TRUE(f_->jack.ready());
    ASSERT_TRUE(f_->app.streamRunning());
  }
  std::unique_ptr<PreferencesFixture> f_;
};
} // namespace

TEST_F(Preferences, OpeningListsTheDevicesChannelsAndSettingsAndCopiesThem) {
  PreferencesFixture& f = *f_;
  const PreferencesLists& l = f.lists();
  EXPECT_EQ(l.driver.items, AudioDevices::driverNames());
  EXPECT_EQ(l.driver.selected, 1);
  // The JACK driver records from the device it plays on: the input list is greyed and shows it.
  EXPECT_FALSE(l.audioInput.enabled);
  ASSERT_GE(l.audioInput.selected, 0);
  EXPECT_EQ(l.audioInput.items[l.audioInput.selected], "system");
  ASSERT_GE(l.audioOutput.selected, 0);
  EXPECT_EQ(l.audioOutput.items[l.audioOutput.selected], "system");
  // The first channel of a pair stops one short of the last.
  EXPECT_EQ(l.input1.items, numbers(3));
  EXPECT_EQ(l.input2.items, numbers(4));
  EXPECT_EQ(l.output1.items, numbers(5));
  EXPECT_EQ(l.output2.items, numbers(6));
  // Channels 1 and 2 from the settings; the lists count from 0, so indices 0 and 1 are selected.
  EXPECT_EQ(l.output1.selected, 0);
  EXPECT_EQ(l.output2.selected, 1);
  ASSERT_GE(l.sampleRate.selected, 0);
  EXPECT_EQ(l.sampleRate.items[l.sampleRate.selected], "44100");
  EXPECT_EQ(l.ioVector.items[l.ioVector.selected], "256");
  EXPECT_EQ(l.signalVector.items[l.signalVector.selected], "64");
  EXPECT_EQ(l.midiInput.items.front(), "off");
  EXPECT_EQ(l.midiInput.selected, 0);
  // "all" plus the sixteen MIDI channels.
  EXPECT_EQ(l.midiInputChannel.items.size(), 17u);
  EXPECT_EQ(l.midiInputChannel.items.front(), "all");
  EXPECT_EQ(l.midiInputChannel.selected, 0);
  // Opening the dialog copies the current settings into dialogCopy, which cancel restores.
  EXPECT_TRUE(f.app.dialogCopy == f.app.current);
}

TEST_F(Preferences, TheSecondChannelFollowsTheFirstAndCannotBeChosenAlone) {
  PreferencesFixture& f = *f_;
  // Index 4 is channel 5; the second channel follows as 6, which is index 5 in its list.
  f.dialog.chooseOutput1(4);
  EXPECT_EQ(f.app.current.output1, 5);
  EXPECT_EQ(f.app.current.output2, 6);
  EXPECT_EQ(f.lists().output2.selected, 5);
  // Choosing the second channel directly changes nothing: it stays one above the first.
  f.dialog.chooseOutput2(0);
  EXPECT_EQ(f.app.current.output2, 6);
  EXPECT_EQ(f.lists().output2.selected, 5);
  // Index 1 is input 2, so input2 becomes 3 and its list selects index 2.
  f.dialog.chooseInput1(1);
  EXPECT_EQ(f.app.current.input1, 2);
  EXPECT_EQ(f.app.current.input2, 3);
  f.dialog.chooseInput2(0);
  EXPECT_EQ(f.lists().input2.selected, 2);
  // A choice outside the list changes nothing.
  f.dialog.chooseOutput1(5);
  // Output1's list has 5 entries, so index 5 is outside it.
  EXPECT_EQ(f.app.current.output1, 5);
}

TEST_F(Preferences, ASignalVectorLargerThanTheIoVectorBecomes16WithNoSelection) {
  PreferencesFixture& f = *f_;
  struct Case {
    const char* io;
    const char* signal;
    bool ioChosen; // which list the user changed last
    const char* storedSignal;
    bool selected;
  };
  // Cases run in order, each on the settings the previous one left. A signal vector larger than
  // the IO vector is stored as 16.
  const Case cases[] = {{"128", "256", false, "16", false},
                        {"128", "64", false, "64", true},
                        {"32", "64", true, "16", false},
                        // After the rule fired the list is empty; a new IO size keeps the "16".
                        {"512", "", true, "16", true},
                        {"1024", "1024", false, "1024", true},
                        {"256", "", true, "16", false}};
  for (const Case& c : cases) {
    if (c.ioChosen) {
      // An empty signal text skips that choice and keeps the value left by the previous case.
      if (*c.signal) f.dialog.chooseSignalVector(indexOf(kSignalVectorSizes, c.signal));
      f.dialog.chooseIoVector(indexOf(kIoVectorSizes, c.io));
    } else {
      // With ioChosen false the IO size comes first and the rule fires on the signal choice;
      // otherwise it fires on the IO choice.
      f.dialog.chooseIoVector(indexOf(kIoVectorSizes, c.io));
      f.dialog.chooseSignalVector(indexOf(kSignalVectorSizes, c.signal));
    }
    EXPECT_EQ(f.app.current.ioVectorSize, c.io) << c.io << "/" << c.signal;
    EXPECT_EQ(f.app.current.signalVectorSize, c.storedSignal) << c.io << "/" << c.signal;
    EXPECT_EQ(f.lists().signalVector.selected >= 0, c.selected) << c.io << "/" << c.signal;
  }
}

TEST_F(Preferences, OkRestartsTheStreamWithTheNewSignalVectorAndWritesTheFile) {
  PreferencesFixture& f = *f_;
  // While the stream runs, the plug-in's block size equals the signal vector, 64 from the fixture.
  EXPECT_EQ(f.app.plug().getBlockSize(), 64);
  f.dialog.chooseSignalVector(indexOf(kSignalVectorSizes, "128"));
  f.dialog.chooseMidiInputChannel(3);
  // OK restarts the stream with block size 128 and writes settings.ini.
  f.dialog.ok();
  EXPECT_TRUE(f.app.streamRunning());
  EXPECT_EQ(f.app.plug().getBlockSize(), 128);
  EXPECT_EQ(f.app.active.signalVectorSize, "128");
  const std::string file = f.settingsFile();
  EXPECT_NE(file.find("sigvs=128\n"), std::string::npos) << file;
  EXPECT_NE(file.find("inchan=3\n"), std::string::npos) << file;
}

// apply restarts with the new settings while the dialog stays open. Cancel then restores the copy
// taken on opening and restarts with it.
TEST_F(Preferences, ApplyRestartsAndCancelRestoresTheDialogCopy) {
  PreferencesFixture& f = *f_;
  const DeviceSettings before = f.app.current;
  f.dialog.chooseSignalVector(indexOf(kSignalVectorSizes, "32"));
  f.dialog.setMonoInput(true);
  f.dialog.chooseMidiOutputChannel(16);
  EXPECT_TRUE(f.dialog.apply());
  EXPECT_EQ(f.app.plug().getBlockSize(), 32);
  f.dialog.cancel();
  EXPECT_TRUE(f.app.current == before);
  EXPECT_TRUE(f.app.active == before);
  EXPECT_TRUE(f.app.streamRunning());
  EXPECT_EQ(f.app.plug().getBlockSize(), 64);
  EXPECT_FALSE(f.lists().monoInput);
  EXPECT_EQ(f.lists().midiOutputChannel.selected, 0);
}

TEST_F(Preferences, ADriverChangeProbesTheNewDriverAndCancelBringsTheOldOneBack) {
  PreferencesFixture& f = *f_;
  // Runs only when the driver list has at least two entries with ALSA first.
  if (f.lists().driver.items.size() < 2 || f.lists().driver.items[0] != "ALSA") GTEST_SKIP() << "no ALSA back end";
  const DeviceSettings before = f.app.current;
  f.dialog.chooseDriver(0);
  EXPECT_EQ(f.app.current.driver, 0);
  EXPECT_EQ(f.lists().driver.selected, 0);
  // The lists are the ALSA devices now, and the settings name the first of them.
  EXPECT_TRUE(f.lists().audioInput.enabled);
  // The JACK device name is absent from the ALSA list.
  EXPECT_EQ(indexOf(f.lists().audioOutput.items, "system"), -1);
  // An empty ALSA list makes the expected device empty text.
  const std::string firstOutput = f.lists().audioOutput.items.empty() ? "" : f.lists().audioOutput.items.front();
  EXPECT_EQ(f.app.current.audioOutputDevice, firstOutput);
  EXPECT_EQ(f.app.current.output1, 1);
  EXPECT_EQ(f.app.current.output2, 2);

  f.dialog.cancel();
  EXPECT_TRUE(f.app.current == before);
  // Cancel brings back the JACK driver at index 1 together with its device list.
  EXPECT_EQ(f.lists().driver.selected, 1);
  EXPECT_NE(indexOf(f.lists().audioOutput.items, "system"), -1);
  EXPECT_TRUE(f.app.streamRunning());
}

// Choosing a driver closes its stream; choosing the running settings back and pressing OK must
// still leave the program playing.
TEST_F(Preferences, OkAfterADriverChosenBackRestartsTheClosedStream) {
  PreferencesFixture& f = *f_;
  // The JACK driver is already the driver, yet choosing it closes the stream.
  f.dialog.chooseDriver(1);
  EXPECT_FALSE(f.app.streamRunning());
  f.dialog.chooseAudioOutput(indexOf(f.lists().audioOutput.items, "system"));
  // With the system output chosen back, current equals active, and OK must still start the closed
  // stream.
  ASSERT_TRUE(f.app.current == f.app.active);
  f.dialog.ok();
  EXPECT_TRUE(f.app.streamRunning());
}

TEST(PreferencesWithoutADevice, TheProgramRunsSilentUntilADeviceIsChosen) {
  // A device that does not exist leaves the program with no stream, no output selected and empty
  // channel lists.
  PreferencesFixture f("Unplugged Interface");
  ASSERT_TRUE(f.jack.ready());
  EXPECT_FALSE(f.app.streamRunning());
  EXPECT_EQ(f.lists().audioOutput.selected, -1);
  EXPECT_TRUE(f.lists().output1.items.empty());
  int system = indexOf(f.lists().audioOutput.items, "system");
  ASSERT_GE(system, 0);
  f.dialog.chooseAudioOutput(system);
  // Choosing the JACK device fills the channel list with its 6 playback channels.
  EXPECT_EQ(f.lists().output2.items, numbers(6));
  f.dialog.ok();
  EXPECT_TRUE(f.app.streamRunning());
  EXPECT_EQ(f.app.active.audioOutputDevice, "system");
}

// A settings.ini edited by hand: a key given twice (the last value counts) and a line that is no
// setting. The program starts with the user's choices, rewrites the file with them and keeps the
// file it could not read whole beside it.
TEST(SettingsFile, AHandEditedFileKeepsTheUsersChoicesAndIsKeptAside) {
  PluginEnvironment environment{"prefs-hand-edit"};
  // This test builds its own server and app because the settings file must exist before the
  // program starts.
  JackServer jack{environment.folder() / "jackd.log"};
  ASSERT_TRUE(jack.ready());
  const std::filesystem::path file = environment.folder() / "Ostrel" / "settings.ini";
  // sigvs appears twice, the second time with spaces, and "latency: low" has no "=", so the file
  // reads only partly.
  const std::string edited = "[audio]\ndriver=1\nindev=system\noutdev=system\nsr=44100\niovs=256\nsigvs=64\n"
                             "sigvs = 128\n[midi]\nindev=off\noutdev=off\nlatency: low\n";
  std::ofstream(file) << edited;
  StandaloneApp app;
  app.start();
  EXPECT_EQ(app.active.driver, 1);
  EXPECT_EQ(app.active.audioOutputDevice, "system");
  EXPECT_EQ(app.active.signalVectorSize, "128");
  EXPECT_TRUE(app.streamRunning());
  auto slurp = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string rewritten = slurp(file);
  EXPECT_NE(rewritten.find("driver=1\nindev=system\noutdev=system\n"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("sigvs=128\n"), std::string::npos) << rewritten;
  // The .bak file holds the hand-edited text byte for byte.
  EXPECT_EQ(slurp(file.string() + ".bak"), edited);
}

TEST_F(Preferences, TheDialogWindowOpensItsListsAsMenusAndEndsWithOk) {
  PreferencesFixture& f = *f_;
  PreferencesSurface surface(f.dialog);
  // The scripted runner records each menu shown, read back through shown(), and answers it with
  // the item set by chooseMenuItem.
  IScriptedDialogs script;
  surface.graphics().setDialogRunner(&script);
  // Drives the surface without a window: redrawAll draws it, and click sends a mouse click at a
  // point.
  IGraphicsHeadless ui(surface.graphics());
  surface.open();
  ui.redrawAll();
  EXPECT_TRUE(surface.box(PreferencesSurface::audioInput).isGrayed());
  // With the JACK driver both the input list and the driver configuration button are greyed.
  EXPECT_TRUE(surface.button(PreferencesSurface::asioConfigButton).isGrayed());

  // Clicks the centre of a rectangle.
  auto click = [&ui](const IRECT& r) { ui.click((r.L + r.R) / 2, (r.T + r.B) / 2); };
  // The item is chosen before the click that opens the menu. The menu shows 64 checked, the value
  // before the choice.
  script.chooseMenuItem(indexOf(kSignalVectorSizes, "256"));
  click(surface.box(PreferencesSurface::signalVector).box());
  ASSERT_EQ(script.shown().size(), 1u);
  const IPopupMenu& menu = script.shown()[0].menu;
  ASSERT_EQ(menu.numItems(), static_cast<int>(kSignalVectorSizes.size()));
  EXPECT_TRUE(menu.isItemChecked(indexOf(kSignalVectorSizes, "64")));
  EXPECT_EQ(surface.box(PreferencesSurface::signalVector).selected(), indexOf(kSignalVectorSizes, "256"));

  // A click on the greyed input list opens nothing.
  click(surface.box(PreferencesSurface::audioInput).box());
  EXPECT_EQ(script.shown().size(), 1u);

  // The mono input box changes the current settings at once. OK then makes them active and
  // restarts with block size 256.
  click(surface.monoInput().rect());
  EXPECT_EQ(f.app.current.monoInput, 1);
  EXPECT_FALSE(surface.finished());
  click(surface.button(PreferencesSurface::okButton).rect());
  EXPECT_TRUE(surface.finished());
  EXPECT_EQ(f.app.plug().getBlockSize(), 256);
  EXPECT_EQ(f.app.active.monoInput, 1);
}

TEST(MenuBar, MenusOpenOverThePanelAndGiveTheirCommands) {
  ShellPlug panelPlug;
  IGraphics panel(panelPlug);
  IScriptedDialogs script;
  panel.setDialogRunner(&script);
  MenuBarSurface bar(panel.width());
  // The bar's menus run through MenuBarRunner on the panel, so the panel's scripted runner records
  // them.
  MenuBarRunner runner(panel, MenuBarSurface::kHeight);
  bar.graphics().setDialogRunner(&runner);
  IGraphicsHeadless ui(bar.graphics());
  auto click = [&ui](const IRECT& r) { ui.click((r.L + r.R) / 2, (r.T + r.B) / 2); };

  struct Case {
    IRECT title;
    int item;
    MenuBarSurface::Command command;
  };
  // Item -1 stands for a menu closed without a choice, which gives no command.
  const Case cases[] = {{bar.fileTitle(), 0, MenuBarSurface::preferences},
                        {bar.fileTitle(), 1, MenuBarSurface::quit},
                        {bar.helpTitle(), 0, MenuBarSurface::about},
                        {bar.fileTitle(), -1, MenuBarSurface::none}};
  for (const Case& c : cases) {
    script.chooseMenuItem(c.item);
    click(c.title);
    EXPECT_EQ(bar.takeCommand(), c.command) << c.item;
  }
  // A second call has nothing left to take.
  EXPECT_EQ(bar.takeCommand(), MenuBarSurface::none);
  // All four clicks showed a menu, including the one closed without a choice; shown()[2] is the
  // Help menu.
  ASSERT_EQ(script.shown().size(), 4u);
  const IPopupMenu& file = script.shown()[0].menu;
  ASSERT_EQ(file.numItems(), 2);
  EXPECT_EQ(file.item(0).text, "Preferences...");
  EXPECT_EQ(file.item(1).text, "Quit");
  EXPECT_EQ(script.shown()[2].menu.item(0).text, "About");
  // The menu hangs from the panel's top edge below its title.
  EXPECT_EQ(script.shown()[0].rect.B, 0);
  EXPECT_EQ(script.shown()[0].rect.L, bar.fileTitle().L);
}

TEST(AboutBox, NamesTheProgramItsVersionAndMakerAndClosesWithOk) {
  PluginEnvironment environment("about");
  Vandrel plug;
  AboutSurface about(plug.info());
  // rfind at position 0 checks that the text starts with these lines; the rest of the build line
  // is not compared.
  EXPECT_EQ(about.text().rfind("Ostrel\nVersion 1.0.0\nQuentra Ltd.\nBuilt ", 0), 0u) << about.text();
  IGraphicsHeadless ui(about.graphics());
  IRECT ok = about.okButton();
  ui.click((ok.L + ok.R) / 2, (ok.T + ok.B) / 2);
  EXPECT_TRUE(about.finished());
  EXPECT_EQ(versionText(0x10203), "1.2.3");
}
