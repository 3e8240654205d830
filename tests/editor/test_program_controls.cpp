// The preset line, the tuning button and the record button on the headless panel, with the
// user's answers to menus, message boxes and file dialogs scripted.
#include "PanelFixture.h"
#include "../support/ChildProcess.h"

#include "editor/IRecordButton.h"
#include "editor/IWFLoc.h"
#include "editor/PanelStyle.h"
#include "editor/ProgramControl.h"
#include "editor/ITuneStatus.h"
#include "editor/tuneControl.h"
#include "kit/IScriptedDialogs.h"
#include "presets/PresetBank.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
// Places of the preset line (300, 22, 450, 38) and the two buttons.
constexpr int kLineY = 30;
constexpr int kFileX = 310, kNameX = 380, kPreviousX = 438, kNextX = 446;

struct ProgramFixture : PanelFixture {
  IScriptedDialogs script;
  PresetBank& presets = plug.presets();

  ProgramFixture() { graphics.setDialogRunner(&script); }
  ProgramControl& line() { return dynamic_cast<ProgramControl&>(*graphics.getControl(controlIndexOf<ProgramControl>())); }
  template <class T> int controlIndexOf() {
    for (int i = 0; i < graphics.controlCount(); ++i)
      if (dynamic_cast<T*>(graphics.getControl(i))) return i;
    return -1;
  }
  void fileCommand(int entry) {
    script.chooseMenuItem(entry);
    surface.click(kFileX, kLineY);
  }
  // A command whose message box is answered Yes or No.
  void confirmedFileCommand(int entry, bool yes) {
    script.chooseMenuItem(entry);
    script.answerMessageBox(yes);
    surface.click(kFileX, kLineY);
  }
  // A command whose file dialog gets name typed ("" cancels).
  void fileCommandChoosing(int entry, const std::string& name) {
    script.chooseMenuItem(entry);
    script.chooseFile(name);
    surface.click(kFileX, kLineY);
  }
  void addPresets(std::initializer_list<const char*> names) {
    for (const char* name : names) presets.addPreset(name);
  }
  int darkPixels(IRECT area) {
    surface.redrawAll();
    int n = 0;
    for (int y = area.T; y < area.B; ++y)
      for (int x = area.L; x < area.R; ++x) n += surface.colorAt(x, y).R < 150;
    return n;
  }
};
} // namespace

TEST(ProgramControl, ArrowsShowAndStepOnlyWithinTheList) {
  ProgramFixture f;
  f.addPresets({"Alpha", "Beta", "Gamma"});
  f.presets.choosePreset(1);
  EXPECT_GT(f.darkPixels(f.line().previousRect()), 0);
  EXPECT_GT(f.darkPixels(f.line().nextRect()), 0);

  f.surface.click(kNextX, kLineY);
  EXPECT_EQ(f.presets.current(), 2);
  EXPECT_EQ(f.presets.currentName(), "Gamma");
  EXPECT_EQ(f.darkPixels(f.line().nextRect()), 0);
  f.surface.click(kNextX, kLineY); // at the end: nothing
  EXPECT_EQ(f.presets.current(), 2);
  f.surface.click(kPreviousX, kLineY);
  f.surface.click(kPreviousX, kLineY);
  f.surface.click(kPreviousX, kLineY);
  EXPECT_EQ(f.presets.current(), 0);
  EXPECT_EQ(f.darkPixels(f.line().previousRect()), 0);

  f.presets.initBank();
  EXPECT_EQ(f.darkPixels(f.line().previousRect()) + f.darkPixels(f.line().nextRect()), 0);
}

TEST(ProgramControl, RenameKeepsTwentySevenCharactersUntilSaved) {
  ProgramFixture f;
  f.addPresets({"Alpha", "Beta"});
  f.presets.choosePreset(0);
  f.script.typeText("A forty character name for the lead line");
  f.surface.click(kNameX, kLineY, IMouseMod{false, true, false, false, false});
  ASSERT_EQ(f.script.shown().size(), 1u);
  EXPECT_EQ(f.script.shown()[0].text, "Alpha");
  EXPECT_EQ(f.script.shown()[0].maxLength, 28);
  EXPECT_EQ(f.presets.currentName(), "A forty character name for ");
  EXPECT_EQ(f.presets.name(0), "Alpha");

  // "Save" with the new name adds it in sorted order; the list shows it ticked.
  f.fileCommand(ProgramControl::kSave);
  ASSERT_EQ(f.presets.count(), 3);
  EXPECT_EQ(f.presets.name(0), "A forty character name for ");
  f.script.dismissMenu();
  f.surface.click(kNameX, kLineY);
  const IPopupMenu& list = f.script.shown().back().menu;
  ASSERT_EQ(list.numItems(), 3);
  EXPECT_EQ(list.item(0).text, "A forty character name for ");
  EXPECT_TRUE(list.isItemChecked(0));
  EXPECT_FALSE(list.isItemChecked(1));
}

TEST(ProgramControl, ListChoiceRecallsAndDismissalChangesNothing) {
  ProgramFixture f;
  f.plug.getParam(param::kFilterCutoff)->set(10.0);
  f.presets.addPreset("Low");
  f.plug.getParam(param::kFilterCutoff)->set(90.0);
  f.presets.addPreset("High");
  double high = f.plug.getParam(param::kFilterCutoff)->value();

  f.script.dismissMenu();
  f.surface.click(kNameX, kLineY);
  EXPECT_EQ(f.presets.currentName(), "High"); // sorted: "High", "Low"; the last added is current
  EXPECT_EQ(f.plug.getParam(param::kFilterCutoff)->value(), high);

  f.script.chooseMenuItem(1);
  f.surface.click(kNameX, kLineY);
  EXPECT_EQ(f.presets.current(), 1);
  EXPECT_NEAR(f.plug.getParam(param::kFilterCutoff)->value(), 10.0, 0.01);
}

TEST(ProgramControl, SaveOverExistingNameAsksFirst) {
  ProgramFixture f;
  f.addPresets({"Pad"});
  f.plug.getParam(param::kFilterCutoff)->set(33.0);
  f.confirmedFileCommand(ProgramControl::kSave, false);
  ASSERT_EQ(f.script.shown().back().kind, IScriptedDialogs::Kind::messageBox);
  EXPECT_EQ(f.script.shown().back().caption, "Warning");
  EXPECT_EQ(f.script.shown().back().text, "A preset with that name already exists. Do you want to overwrite?");
  EXPECT_EQ(f.presets.count(), 1);
  float stored = f.presets.values(0)[param::kFilterCutoff];

  f.confirmedFileCommand(ProgramControl::kSave, true);
  EXPECT_EQ(f.presets.count(), 1);
  EXPECT_NE(f.presets.values(0)[param::kFilterCutoff], stored);
}

TEST(ProgramControl, ScriptedSessionThroughTheFileMenuKeepsThePresets) {
  ProgramFixture f;
  std::filesystem::path folder = f.environment.folder() / "files";
  std::filesystem::create_directories(folder);
  f.addPresets({"Bass", "Keys"});

  // Save a preset: a new name, then "Save".
  f.plug.getParam(param::kFilterResonance)->set(77.0);
  f.presets.renamePreset("Lead");
  f.fileCommand(ProgramControl::kSave);
  ASSERT_EQ(f.presets.count(), 3);
  std::vector<std::string> names;
  std::vector<std::vector<float>> values;
  for (int k = 0; k < f.presets.count(); ++k) {
    names.push_back(f.presets.name(k));
    values.push_back(f.presets.values(k));
  }

  // Save the bank to a file typed without its extension.
  f.fileCommandChoosing(ProgramControl::kSaveBank, (folder / "My Bank").string());
  EXPECT_EQ(f.script.shown().back().request.extension, "fxb");
  EXPECT_EQ(f.script.shown().back().request.fileName, "Bank");
  ASSERT_TRUE(std::filesystem::exists(folder / "My Bank.fxb"));

  // "Init Bank": No keeps the list, Yes clears it.
  f.confirmedFileCommand(ProgramControl::kInitBank, false);
  EXPECT_EQ(f.script.shown().back().text, "Will clear any unsaved changes. Are you sure?");
  EXPECT_EQ(f.presets.count(), 3);
  f.confirmedFileCommand(ProgramControl::kInitBank, true);
  ASSERT_EQ(f.presets.count(), 1);
  EXPECT_EQ(f.presets.name(0), "Init");

  // A cancelled dialog and a missing file change nothing; the bank saved loads back whole. The
  // dialog now starts in the folder of the last file, with its name.
  f.fileCommandChoosing(ProgramControl::kLoadBank, "");
  f.fileCommandChoosing(ProgramControl::kLoadBank, "Missing");
  EXPECT_EQ(f.presets.count(), 1);
  EXPECT_EQ(f.script.shown().back().request.directory, folder.string());
  EXPECT_EQ(f.script.shown().back().request.fileName, "My Bank.fxb");
  f.fileCommandChoosing(ProgramControl::kLoadBank, "My Bank");
  ASSERT_EQ(f.presets.count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.presets.name(k), names[k]);
    EXPECT_EQ(f.presets.values(k), values[k]);
  }

  // "Save As..." writes the current sound as a program file; "Load..." brings it back.
  f.presets.choosePreset(1); // "Keys"
  double resonance = f.plug.getParam(param::kFilterResonance)->value();
  f.fileCommandChoosing(ProgramControl::kSaveAs, "Keys copy");
  ASSERT_TRUE(std::filesystem::exists(folder / "Keys copy.fxp"));
  f.plug.getParam(param::kFilterResonance)->set(5.0);
  f.fileCommandChoosing(ProgramControl::kLoad, "Keys copy.fxp");
  EXPECT_NEAR(f.plug.getParam(param::kFilterResonance)->value(), resonance, 1e-6);

  // "Delete" removes the current preset but never the last one; "Init" resets the sound only.
  f.fileCommand(ProgramControl::kDelete);
  EXPECT_EQ(f.presets.count(), 2);
  f.fileCommand(ProgramControl::kInit);
  EXPECT_EQ(f.presets.currentName(), "Init");
  EXPECT_EQ(f.presets.count(), 2);
  EXPECT_TRUE(f.script.allAnswered());
  EXPECT_EQ(f.script.unexpected(), 0);
}

TEST(TuneControl, ProgressIsShownAsWholePercent) {
  struct Case {
    int counter;
    const char* text;
  } cases[] = {{0, "0%"}, {33, "49%"}, {66, "98%"}, {67, "100%"}};
  for (const Case& c : cases) {
    char text[32];
    tuneControl::progressText(c.counter, text);
    EXPECT_STREQ(text, c.text) << c.counter;
  }
}

TEST(TuneControl, IdleShowsTuneAndARunShowsGreyWithItsProgress) {
  ProgramFixture f;
  auto& button = dynamic_cast<tuneControl&>(*f.graphics.getControl(f.controlIndexOf<tuneControl>()));
  auto markAt = [&] { return f.surface.colorAt(button.rect().L + 15, button.rect().T + 15); };
  f.surface.redrawAll();
  EXPECT_EQ(markAt(), panel::kEffectsRed);
  int idleText = f.darkPixels(tuneControl::kTextRect);
  EXPECT_GT(idleText, 0);

  // A run in progress: "Tune" at 0, 33 measurements done.
  f.plug.tuner().measurementCounter.store(33);
  f.plug.getParam(param::kTune)->set(0.0);
  f.surface.redrawAll();
  EXPECT_EQ(markAt(), panel::kInactiveGrey);
  EXPECT_TRUE(button.isDirty()); // the percentage keeps being redrawn
  f.plug.getParam(param::kTune)->set(1.0);
}

TEST(TuneControl, ARedTuneSaysWhyAboveIt) {
  ProgramFixture f;
  auto& status = dynamic_cast<ITuneStatus&>(*f.graphics.getControl(panel::kTuneStatusIndex));
  auto wordPixels = [&] {
    int n = 0;
    for (int y = status.rect().T; y < status.rect().B; ++y)
      for (int x = status.rect().L; x < status.rect().R; ++x)
        n += f.surface.colorAt(x, y).R > 150 && f.surface.colorAt(x, y).G < 150;
    return n;
  };
  f.surface.redrawAll();
  struct Case {
    bool valid;
    LinkStatus link;
    double tune; // 0 while a run is in progress
    const char* word;
  };
  const Case cases[] = {
      {false, LinkStatus::Off, 1.0, "needs USB"},          {false, LinkStatus::Streaming, 1.0, "not tuned"},
      {false, LinkStatus::NoPermission, 1.0, "needs USB"}, {false, LinkStatus::Streaming, 0.0, ""},
      {true, LinkStatus::Streaming, 1.0, ""},              {true, LinkStatus::Off, 1.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    f.plug.tuner().tuningValid.store(c.valid);
    f.plug.shownLinkStatus = c.link;
    f.plug.getParam(param::kTune)->set(c.tune);
    // The next tick shows it: nothing else marks the word dirty.
    f.surface.tick();
    EXPECT_STREQ(status.word(), c.word);
    if (*c.word)
      EXPECT_GT(wordPixels(), 10);
    else
      EXPECT_EQ(wordPixels(), 0);
  }
  f.plug.getParam(param::kTune)->set(1.0);
}

TEST(RecordButton, PressesStartAndStopARecording) {
  ProgramFixture f;
  auto& button = dynamic_cast<IRecordButton&>(*f.graphics.getControl(f.controlIndexOf<IRecordButton>()));
  int cx = (button.rect().L + button.rect().R) / 2, cy = (button.rect().T + button.rect().B) / 2;
  f.surface.redrawAll();
  EXPECT_EQ(f.surface.colorAt(cx, cy), panel::kWhite); // the dot
  EXPECT_EQ(f.surface.colorAt(button.rect().L + 2, cy), panel::kInactiveGrey);

  f.surface.click(cx, cy);
  EXPECT_EQ(f.plug.getParam(param::kRecord)->value(), 1.0);
  EXPECT_TRUE(f.plug.recorder().recording());
  f.surface.redrawAll();
  EXPECT_EQ(f.surface.colorAt(button.rect().L + 2, cy), panel::kEffectsRed);

  f.surface.click(cx, cy);
  EXPECT_EQ(f.plug.getParam(param::kRecord)->value(), 0.0);
  EXPECT_FALSE(f.plug.recorder().recording());

  // Record again and stop and record once more at once: the quick second press is a press too.
  f.surface.click(cx, cy);
  f.surface.doubleClick(cx, cy);
  EXPECT_EQ(f.plug.getParam(param::kRecord)->value(), 1.0);
  EXPECT_TRUE(f.plug.recorder().recording());
}

// A performance changes sounds while the take runs: stepping, choosing, "Init" and loading a bank
// leave "Record" and the recording as they are.
TEST(RecordButton, ATakeGoesOnAcrossPresetChanges) {
  ProgramFixture f;
  f.addPresets({"A", "B", "C"}); // stored with "Record" off
  const std::string bank = (f.environment.folder() / "three.fxb").string();
  ASSERT_TRUE(f.presets.saveBank(bank));
  auto& button = dynamic_cast<IRecordButton&>(*f.graphics.getControl(f.controlIndexOf<IRecordButton>()));
  f.surface.click((button.rect().L + button.rect().R) / 2, (button.rect().T + button.rect().B) / 2);
  ASSERT_TRUE(f.plug.recorder().recording());

  f.surface.click(kPreviousX, kLineY);
  f.surface.click(kNextX, kLineY);
  f.fileCommand(ProgramControl::kInit);
  f.fileCommandChoosing(ProgramControl::kLoadBank, bank);
  EXPECT_EQ(f.presets.currentName(), "A");
  EXPECT_EQ(f.plug.getParam(param::kRecord)->value(), 1.0);
  EXPECT_TRUE(f.plug.recorder().recording());
}

// A take that cannot be written is shown on the button (red, with the dot) and the folder line,
// and a press asks before letting it go for a new recording. The folder cannot be written because
// a file stands where one of its folders should be (the tests run as root).
TEST(RecordButton, ShowsAKeptTakeAndAsksBeforeDiscardingIt) {
  ProgramFixture f;
  auto& button = dynamic_cast<IRecordButton&>(*f.graphics.getControl(f.controlIndexOf<IRecordButton>()));
  auto& line = dynamic_cast<IWFLoc&>(*f.graphics.getControl(f.controlIndexOf<IWFLoc>()));
  const int cx = (button.rect().L + button.rect().R) / 2, cy = (button.rect().T + button.rect().B) / 2;
  std::ofstream(f.environment.folder() / "a file") << "x";
  f.plug.recorder().setFolder((f.environment.folder() / "a file" / "takes").c_str());
  f.surface.redrawAll();
  EXPECT_EQ(f.surface.colorAt(cx, cy), panel::kEffectsRed) << "the dot warns before any take";
  EXPECT_EQ(f.surface.colorAt(button.rect().L + 2, cy), panel::kInactiveGrey);
  EXPECT_EQ(line.text().color, panel::kWarningRed);

  f.surface.click(cx, cy);
  ASSERT_TRUE(f.plug.recorder().recording());
  std::vector<double> block(256, 0.25);
  const double* channels[2] = {block.data(), block.data()};
  for (int i = 0; i < 10; ++i) f.plug.recorder().appendBlock(channels, 256); // what the cycle appends
  f.surface.click(cx, cy);
  ASSERT_TRUE(waitFor([&] { return f.plug.recorder().takeKept(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(f.plug.takeRedrawAllRequest()) << "the panel hears of the kept take";
  f.surface.redrawAll();
  EXPECT_EQ(f.surface.colorAt(button.rect().L + 2, cy), panel::kEffectsRed);
  EXPECT_EQ(f.surface.colorAt(cx, cy), panel::kWhite);

  f.script.answerMessageBox(false);
  f.surface.click(cx, cy);
  EXPECT_EQ(f.script.shown().back().text, IRecordButton::kDiscardQuestion);
  EXPECT_EQ(f.plug.getParam(param::kRecord)->value(), 0.0);
  EXPECT_TRUE(f.plug.recorder().takeKept());

  f.script.answerMessageBox(true);
  f.surface.click(cx, cy);
  EXPECT_FALSE(f.plug.recorder().takeKept());
  EXPECT_EQ(f.plug.getParam(param::kRecord)->value(), 1.0);
  EXPECT_TRUE(f.plug.recorder().recording()) << "the new recording starts at once";
  EXPECT_FALSE(std::filesystem::exists(f.environment.folder() / "Music")) << "discarded, not written elsewhere";
}
