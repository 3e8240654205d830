/*
 * Tests how IGraphics routes popup menus, text entry, message boxes and file prompts, depending on
 * whether a dialog runner is installed. Each test builds a DialogFixture: a silent plug, graphics
 * bound to it, a scripted runner, a control that records text, and a four-item menu. With no
 * runner installed, every dialog counts as dismissed. After setDialogRunner, answers are queued on
 * the script before the dialog calls, and each dialog takes the next answer in order. The script
 * also records what each dialog was shown, so the tests can inspect it.
 */
#include "kit/IControl.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"
#include "kit/IPopupMenu.h"
#include "kit/IScriptedDialogs.h"

#include "SilentPlug.h"

#include <gtest/gtest.h>

namespace {
// Collects every string delivered through textFromTextEntry, so a test can count deliveries; a
// cancelled or dismissed entry adds nothing.
class TextTaker : public IControl {
public:
  using IControl::IControl;
  void textFromTextEntry(const std::string& text) override { received.push_back(text); }
  std::vector<std::string> received;
};

struct DialogFixture {
  SilentPlug plug;
  IGraphics graphics{plug};
  IScriptedDialogs script;
  TextTaker taker{plug, IRECT(10, 10, 60, 30)};
  IPopupMenu menu;
  DialogFixture() {
    menu.addItem("Init");
    menu.addItem("Save", IPopupMenu::kChecked);
    menu.addSeparator();
    // The tests rely on this order of indices: 0 "Init", 1 "Save" (checked), 2 separator, 3
    // "Greyed" (disabled).
    menu.addItem("Greyed", IPopupMenu::kDisabled);
  }
};
} // namespace

TEST(Dialogs, WithoutARunnerEveryDialogIsDismissed) {
  DialogFixture f;
  // A prior choice is set here so the test can show that a dismissed menu resets the chosen index
  // to -1 rather than keeping 1.
  f.menu.setChosenItemIndex(1);
  EXPECT_EQ(f.graphics.createIPopupMenu(f.menu, {0, 0, 10, 10}), -1);
  EXPECT_EQ(f.menu.chosenItemIndex(), -1);
  f.graphics.createTextEntry(f.taker, IText{}, f.taker.rect(), "x", 28);
  EXPECT_TRUE(f.taker.received.empty());
  EXPECT_FALSE(f.graphics.showMessageBox("Sure?", "Warning"));
  IFileDialogRequest request{EFileAction::save, "/tmp", "Preset", "fxp"};
  EXPECT_EQ(f.graphics.promptForFile(request), "");
}

TEST(Dialogs, MenuChoicesKeepOnlyChoosableItems) {
  DialogFixture f;
  f.graphics.setDialogRunner(&f.script);
  // Four answers are queued, one for each menu call below; only the first names an item that can
  // be chosen.
  f.script.chooseMenuItem(1);
  f.script.chooseMenuItem(2); // the separator
  f.script.chooseMenuItem(3); // disabled
  f.script.dismissMenu();
  EXPECT_EQ(f.graphics.createIPopupMenu(f.menu, {5, 5, 50, 20}), 1);
  EXPECT_EQ(f.menu.chosenItemIndex(), 1);
  // The separator answer, the disabled-item answer and the dismissal each come back as -1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.graphics.createIPopupMenu(f.menu, {5, 5, 50, 20}), -1);
    EXPECT_EQ(f.menu.chosenItemIndex(), -1);
  }
  // Every menu is recorded as shown, including those whose answer was refused, and the runner
  // received the rect that was passed in.
  ASSERT_EQ(f.script.shown().size(), 4u);
  const IPopupMenu& shown = f.script.shown()[0].menu;
  EXPECT_EQ(shown.numItems(), 4);
  EXPECT_TRUE(shown.isItemChecked(1));
  EXPECT_TRUE(shown.isSeparator(2));
  EXPECT_EQ(f.script.shown()[0].rect, IRECT(5, 5, 50, 20));
  EXPECT_TRUE(f.script.allAnswered());
}

TEST(Dialogs, TextEntryReachesTheControlCutToItsLength) {
  DialogFixture f;
  f.graphics.setDialogRunner(&f.script);
  // The typed text is longer than the 28-byte limit; the queued cancel answers the second entry,
  // so only one string arrives.
  f.script.typeText("A name much longer than twenty-eight bytes");
  f.script.cancelTextEntry();
  f.graphics.createTextEntry(f.taker, IText{}, f.taker.rect(), "Old", 28);
  f.graphics.createTextEntry(f.taker, IText{}, f.taker.rect(), "Old", 28);
  ASSERT_EQ(f.taker.received.size(), 1u);
  EXPECT_EQ(f.taker.received[0], std::string("A name much longer than twenty-eight bytes").substr(0, 28));
  EXPECT_EQ(f.script.shown()[0].text, "Old");
  EXPECT_EQ(f.script.shown()[0].maxLength, 28);
  // The cut never leaves half a character: "é" is two bytes.
  f.script.typeText("\xC3\xA9\xC3\xA9\xC3\xA9");
  // With a 5-byte limit, six bytes of three two-byte characters would split the third character,
  // so only four bytes are delivered.
  f.graphics.createTextEntry(f.taker, IText{}, f.taker.rect(), "Old", 5);
  ASSERT_EQ(f.taker.received.size(), 2u);
  EXPECT_EQ(f.taker.received[1], "\xC3\xA9\xC3\xA9");
}

TEST(Dialogs, ScriptOutOfOrderDismisses) {
  DialogFixture f;
  f.graphics.setDialogRunner(&f.script);
  // The script expects a message box, but a menu comes first: that call counts as unexpected and
  // is dismissed, while the answer stays queued for the message box that follows; shown()[1] is
  // therefore the message box.
  f.script.answerMessageBox(true);
  EXPECT_EQ(f.graphics.createIPopupMenu(f.menu, {}), -1);
  EXPECT_EQ(f.script.unexpected(), 1);
  EXPECT_TRUE(f.graphics.showMessageBox("Will clear any unsaved changes. Are you sure?", "Warning"));
  EXPECT_EQ(f.script.shown()[1].caption, "Warning");
}

TEST(Dialogs, FileChoicesGetTheExtensionAndMoveTheStartDirectory) {
  struct Case {
    std::string typed, expected, directoryAfter, nameAfter;
  } cases[] = {
      {"Preset", "/home/u/presets/Preset.fxp", "/home/u/presets", "Preset.fxp"},
      {"Lead.fxp", "/home/u/presets/Lead.fxp", "/home/u/presets", "Lead.fxp"},
      {"Lead.fxb", "/home/u/presets/Lead.fxb.fxp", "/home/u/presets", "Lead.fxb.fxp"},
      {"sub/Pad", "/home/u/presets/sub/Pad.fxp", "/home/u/presets/sub", "Pad.fxp"},
      {"/tmp/Bass", "/tmp/Bass.fxp", "/tmp", "Bass.fxp"},
      {"", "", "/home/u/presets", "Preset"},
  };
  // A fresh fixture per case keeps one case's queued answer and changed request out of the next.
  // The cases show that "fxp" is appended unless the name already ends with ".fxp", that relative
  // names resolve under the start directory, and that a chosen file moves directory and fileName
  // to its folder and name. An empty answer returns "" and leaves the request as it was.
  for (const Case& c : cases) {
    DialogFixture f;
    f.graphics.setDialogRunner(&f.script);
    f.script.chooseFile(c.typed);
    IFileDialogRequest request{EFileAction::save, "/home/u/presets", "Preset", "fxp"};
    EXPECT_EQ(f.graphics.promptForFile(request), c.expected) << c.typed;
    EXPECT_EQ(request.directory, c.directoryAfter) << c.typed;
    EXPECT_EQ(request.fileName, c.nameAfter) << c.typed;
  }
}
