// The kit's drawn dialogs driven by user events on the headless surface: menus (ticks, greyed
// items, placement, scrolling), text entry (editing, byte limit on character boundaries), the
// message box and the file dialogs (folders, extension, refusals).
#include "kit/IControl.h"
#include "kit/IDialogStyle.h"
#include "kit/IEventDialogs.h"
#include "kit/IFileDialogLayer.h"
#include "kit/IGraphics.h"
#include "kit/IMessageBoxLayer.h"
#include "kit/IPlugBase.h"
#include "kit/IPopupMenuLayer.h"
#include "kit/ITextEntryLayer.h"

#include "tests/TemporaryFolder.h"

#include "SilentPlug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
using Key = IKeyPress::Key;
// Background of the panel. sameColor compares only R, G and B, so checks against this colour show
// where a dialog was drawn and whether that area was redrawn clean.
constexpr IColor kPanel{255, 30, 60, 90};

// A control that opens a menu on its press, as the panel's menu controls do, and records what
// reaches it.
class MenuButton : public IControl {
public:
  // On a press it opens the shared menu under its own rectangle and records the index
  // createIPopupMenu returns, which is -1 when the menu is dismissed without a choice. It also
  // counts releases and records confirmed text entries, so tests can see which events reach the
  // control around a dialog.
  MenuButton(IPlugBase& plug, IRECT rect, IPopupMenu& menu) : IControl(plug, rect), menu_(menu) {}
  void onMouseDown(int, int, const IMouseMod&) override { choices.push_back(graphics()->createIPopupMenu(menu_, rect_)); }
  void onMouseUp(int, int, const IMouseMod&) override { ++releases; }
  void textFromTextEntry(const std::string& text) override { texts.push_back(text); }
  std::vector<int> choices;
  std::vector<std::string> texts;
  int releases = 0;

private:
  IPopupMenu& menu_;
};

// Members are built in declaration order: the plug first, then the graphics on it, then the event
// dialogs and the headless surface on the graphics, so this order must stay.
struct LayerFixture {
  SilentPlug plug;
  IGraphics graphics{plug};
  IEventDialogs dialogs{graphics};
  IGraphicsHeadless surface{graphics};
  IPopupMenu menu;
  MenuButton* button;

  // The button covers 100..160 by 100..120, so tests press it at its centre (130, 110). With the
  // dialog runner set, each dialog that opens runs the next callback queued by dialogs.then, and
  // the call that opened it returns only after that.
  LayerFixture() {
    graphics.attachPanelBackground(kPanel);
    button = static_cast<MenuButton*>(
        graphics.getControl(graphics.attachControl(std::make_unique<MenuButton>(plug, IRECT(100, 100, 160, 120), menu))));
    graphics.setDialogRunner(&dialogs);
    // One tick draws the panel before any dialog opens.
    surface.tick();
  }
  void fillMenu(int count) {
    for (int i = 0; i < count; ++i) menu.addItem("Item " + std::to_string(i));
  }
};

// A dynamic_cast on a reference throws std::bad_cast when the open dialog is of another kind,
// which fails the test.
IPopupMenuLayer& asMenu(IDialogLayer& layer) { return dynamic_cast<IPopupMenuLayer&>(layer); }
IFileDialogLayer& asFiles(IDialogLayer& layer) { return dynamic_cast<IFileDialogLayer&>(layer); }

// Integer halving: for an even width the click lands on the right or lower of the two middle
// pixels.
void clickCentre(IGraphicsHeadless& surface, const IRECT& r) { surface.click((r.L + r.R) / 2, (r.T + r.B) / 2); }

bool sameColor(IColor a, IColor b) { return a.R == b.R && a.G == b.G && a.B == b.B; }

// Ink of the given colour anywhere in the rectangle.
bool hasColor(IGraphicsHeadless& surface, const IRECT& r, IColor color) {
  // Scans rows T to B - 1 and columns L to R - 1, so an empty rectangle finds nothing.
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x)
      if (sameColor(surface.colorAt(x, y), color)) return true;
  return false;
}

// The smallest R + G + B in the rectangle.
int darkest(IGraphicsHeadless& surface, const IRECT& r) {
  // Starts at the largest possible sum, white, so any other pixel lowers it.
  int least = 3 * 255;
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x) {
      IColor c = surface.colorAt(x, y);
      least = std::min(least, c.R + c.G + c.B);
    }
  return least;
}

// True if any pixel in the rectangle differs from the background in R, G or B, that is, if
// something was drawn there.
bool hasInk(IGraphicsHeadless& surface, const IRECT& r, IColor background) {
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x)
      if (!sameColor(surface.colorAt(x, y), background)) return true;
  return false;
}
} // namespace

// The press opens the menu and runs the queued callback before it returns, so the release and the
// click inside the callback happen while the menu is open.
TEST(PopupMenuLayer, ClickChoosesAndTheControlGetsItsReleaseAndThePanelIsRedrawnClean) {
  LayerFixture f;
  f.fillMenu(3);
  IRECT shownAt;
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    IPopupMenuLayer& menu = asMenu(layer);
    shownAt = menu.rect();
    s.release(130, 110); // the release of the click that opened the menu chooses nothing
    EXPECT_TRUE(menu.isOpen());
    clickCentre(s, menu.itemRect(2));
  });
  f.surface.press(130, 110);
  EXPECT_EQ(f.button->choices, std::vector<int>{2});
  EXPECT_EQ(f.menu.chosenItemIndex(), 2);
  EXPECT_EQ(f.button->releases, 1);
  f.surface.release(130, 110); // what a window sends next goes nowhere: the gesture ended
  EXPECT_EQ(f.button->releases, 1);
  // Below the control, at its left edge.
  EXPECT_EQ(shownAt.T, 120);
  EXPECT_EQ(shownAt.L, 100);
  // Once the menu has closed, a tick redraws its area in the panel colour.
  f.surface.tick();
  EXPECT_TRUE(sameColor(f.surface.colorAt(shownAt.L + 5, shownAt.B - 5), kPanel));
}

// The button is clicked twice, so the menu opens twice. The first callback closes it with a click
// outside and the second with Escape, so both choices are -1 and no dialog is left open.
TEST(PopupMenuLayer, TicksGreyedItemsHighlightAndDismissal) {
  LayerFixture f;
  f.menu.addItem("Off");
  f.menu.addItem("On", IPopupMenu::kChecked);
  // The separator takes an index of its own, 2, so the greyed item is 3.
  f.menu.addSeparator();
  f.menu.addItem("Greyed", IPopupMenu::kDisabled);
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    IPopupMenuLayer& menu = asMenu(layer);
    s.tick();
    // The tick column shows a mark for "On" only.
    auto tickArea = [&](int i) {
      IRECT r = menu.itemRect(i);
      return IRECT(r.L, r.T, r.L + IPopupMenuLayer::kTickWidth, r.B);
    };
    EXPECT_FALSE(hasInk(s, tickArea(0), dialogStyle::kFace));
    EXPECT_TRUE(hasInk(s, tickArea(1), dialogStyle::kHighlight)); // the ticked item opens highlighted
    EXPECT_TRUE(hasColor(s, tickArea(1), dialogStyle::kHighlightText));
    // Greyed text is no darker than its grey; the others' text is black.
    EXPECT_GE(darkest(s, menu.itemRect(3)), 3 * dialogStyle::kGreyedText.R);
    EXPECT_LT(darkest(s, menu.itemRect(0)), 100);
    // The pointer highlights the item under it; greyed items and separators are not chosen.
    IRECT off = menu.itemRect(0);
    s.moveTo(off.L + 30, off.T + 5);
    s.tick();
    EXPECT_TRUE(sameColor(s.colorAt(off.R - 3, off.T + 2), dialogStyle::kHighlight));
    // Index 2 is the separator and 3 the greyed item; clicking either leaves the menu open.
    clickCentre(s, menu.itemRect(2));
    clickCentre(s, menu.itemRect(3));
    EXPECT_TRUE(menu.isOpen());
    s.click(5, 5); // outside
    EXPECT_FALSE(menu.isOpen());
  });
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer&) { s.key(Key::escape); });
  f.surface.click(130, 110);
  f.surface.click(130, 110);
  EXPECT_EQ(f.button->choices, (std::vector<int>{-1, -1}));
  EXPECT_EQ(f.dialogs.leftOpen(), 0);
}

TEST(PopupMenuLayer, KeysSkipWhatCannotBeChosen) {
  LayerFixture f;
  // Items: A at 0, the separator at 1, greyed B at 2, C at 3.
  f.menu.addItem("A");
  f.menu.addSeparator();
  f.menu.addItem("B", IPopupMenu::kDisabled);
  f.menu.addItem("C");
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer&) {
    // With nothing highlighted, Down goes to A. The next Down skips the separator and B to reach
    // C, and the third finds nothing further.
    s.key(Key::down);
    s.key(Key::down);
    s.key(Key::down); // stays on the last choosable item
    s.key(Key::enter);
  });
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer&) {
    // With nothing highlighted, Up goes to the last choosable item, C, so both openings choose 3.
    s.key(Key::enter); // nothing highlighted yet: stays open
    s.key(Key::up);
    s.key(Key::enter);
  });
  f.surface.click(130, 110);
  f.surface.click(130, 110);
  EXPECT_EQ(f.button->choices, (std::vector<int>{3, 3}));
}

// The layers are built straight from an anchor, without opening them, to read where they would
// sit. The cases fit 18 pixels a row plus 6: 10 rows give 186 and 25 rows give 456. The panel's
// foot is at 509.
TEST(PopupMenuLayer, PlacedAboveOrInsideWhenThereIsNoRoomBelow) {
  struct Case {
    IRECT anchor;
    int items;
    IRECT expected;
  } cases[] = {
      // 10 rows: 186 pixels. Below fits; above at the panel's foot; neither: against the foot.
      {{700, 50, 790, 66}, 10, {0, 66, 0, 66 + 186}},
      {{10, 480, 60, 496}, 10, {10, 480 - 186, 0, 480}},
      {{10, 150, 60, 166}, 25, {10, 509 - 456, 0, 509}},
  };
  // Below 66, a 186-pixel menu ends at 252. At anchor 480 it would pass 509 below, so it ends at
  // the anchor's top. A 456-pixel menu fits neither below 166 nor above 150, so it sits against
  // the foot from 53.
  for (const Case& c : cases) {
    LayerFixture f;
    f.fillMenu(c.items);
    IPopupMenuLayer layer(f.graphics, f.menu, c.anchor);
    IRECT r = layer.rect();
    EXPECT_EQ(r.T, c.expected.T) << c.anchor.T;
    EXPECT_EQ(r.B, c.expected.B) << c.anchor.T;
    EXPECT_FALSE(layer.scrolls());
    EXPECT_GE(r.L, 0);
    EXPECT_LE(r.R, f.graphics.width());
    // An expected L of 0 leaves the left edge unchecked; that case only has to stay inside the
    // panel.
    if (c.expected.L) {
      EXPECT_EQ(r.L, c.expected.L);
    }
  }
}

// 100 items are taller than the panel, so the menu fills it from 0 to 509 and scrolls. It opens
// with the ticked item, 60, in view.
TEST(PopupMenuLayer, LongerThanThePanelItScrolls) {
  LayerFixture f;
  f.fillMenu(100);
  f.menu.checkItem(60, true);
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    IPopupMenuLayer& menu = asMenu(layer);
    EXPECT_TRUE(menu.scrolls());
    EXPECT_EQ(menu.rect().T, 0);
    EXPECT_EQ(menu.rect().B, 509);
    // It opens with the ticked item in view.
    EXPECT_FALSE(menu.itemRect(60).empty());
    s.release(130, 110); // the opening click's release lands on the menu and chooses nothing
    EXPECT_TRUE(menu.isOpen());
    // A positive wheel moves up and stops at the first item.
    s.wheel(menu.rect().L + 20, 200, 100);
    EXPECT_EQ(menu.firstVisible(), 0);
    EXPECT_TRUE(menu.itemRect(99).empty());
    clickCentre(s, menu.downArrowRect());
    EXPECT_EQ(menu.firstVisible(), 1);
    // A large negative wheel stops with the last item shown, its bottom above the down arrow.
    s.wheel(menu.rect().L + 20, 200, -1000);
    EXPECT_FALSE(menu.itemRect(99).empty());
    IRECT last = menu.itemRect(99);
    EXPECT_LE(last.B, menu.downArrowRect().T);
    s.tick();
    EXPECT_TRUE(hasInk(s, IRECT(last.L + IPopupMenuLayer::kTickWidth, last.T, last.R, last.B), dialogStyle::kFace));
    clickCentre(s, menu.upArrowRect());
    EXPECT_TRUE(menu.itemRect(99).empty());
    // Keys bring the highlighted item into view.
    s.key(Key::end);
    EXPECT_FALSE(menu.itemRect(99).empty());
    s.key(Key::home);
    EXPECT_EQ(menu.firstVisible(), 0);
    // Home highlighted item 0, so 39 presses of Down reach item 39 and scroll it into view.
    for (int i = 0; i < 39; ++i) s.key(Key::down);
    EXPECT_EQ(menu.highlighted(), 39);
    EXPECT_FALSE(menu.itemRect(39).empty());
    clickCentre(s, menu.itemRect(39));
  });
  f.surface.press(130, 110);
  // The menu closed inside the press, so this release reaches nothing.
  f.surface.release(130, 110);
  EXPECT_EQ(f.button->choices, std::vector<int>{39});
}

// Each case opens an entry, plays its keys and confirms with Enter, and the control receives the
// result once.
TEST(TextEntryLayer, EditingKeysAndTheByteLimit) {
  struct Case {
    const char* initial;
    int maxLength;
    std::function<void(IGraphicsHeadless&)> keys;
    const char* expected;
  } cases[] = {
      // The initial text starts selected: typing replaces it.
      {"Old", 28, [](IGraphicsHeadless& s) { s.type("New"); }, "New"},
      {"Hello", 28, [](IGraphicsHeadless& s) { s.key(Key::home); s.type("X"); s.key(Key::end); s.key(Key::left); s.key(Key::del); s.key(Key::backspace); }, "XHel"},
      {"ab", 28, [](IGraphicsHeadless& s) { s.key(Key::right); s.key(Key::left, true); s.type("Z"); }, "aZ"},
      // Never more bytes than allowed, and never half a character: "é" needs two.
      {"", 5, [](IGraphicsHeadless& s) { s.type("abcdé"); s.type("f"); }, "abcdf"},
      {"", 6, [](IGraphicsHeadless& s) { s.type("ééé"); s.type("é"); }, "ééé"},
      {"", 6, [](IGraphicsHeadless& s) { s.type("aé€"); s.key(Key::backspace); }, "aé"},
      // An initial text longer than allowed is cut on a character boundary.
      {"Ostrel €", 9, [](IGraphicsHeadless& s) { s.key(Key::end); }, "Ostrel "},
      {"x", 28, [](IGraphicsHeadless& s) { s.key(Key::end); s.type("\x7f"); }, "x"},
  };
  // In "Hello", Home and X give "XHello". End and Left put the caret before "o", Delete removes
  // it, and Backspace removes the "l" before it, leaving "XHel". For the limits, é takes two bytes
  // and € three. After "abcd" one byte is left, so é is dropped and f fits. "aé€" fills six bytes,
  // and Backspace removes all three bytes of €. "Ostrel €" is ten bytes, so at 9 the whole € goes.
  for (const Case& c : cases) {
    LayerFixture f;
    f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer&) {
      c.keys(s);
      s.key(Key::enter);
    });
    // The call returns after the queued callback has confirmed or cancelled the entry.
    f.graphics.createTextEntry(*f.button, IText{}, f.button->rect(), c.initial, c.maxLength);
    ASSERT_EQ(f.button->texts.size(), 1u) << c.initial;
    EXPECT_EQ(f.button->texts[0], c.expected) << c.initial;
  }
}

// The first entry is cancelled by Escape and sends nothing. In the second, the initial text starts
// selected and a click at the box's right edge moves the caret to the end. Only the press outside
// at (400, 400) confirms, so the control receives just "Bass!".
TEST(TextEntryLayer, EscapeCancelsAClickOutsideConfirmsAndTheBoxShowsTheText) {
  LayerFixture f;
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    s.type("Gone");
    s.key(Key::escape);
    EXPECT_FALSE(layer.isOpen());
  });
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    IRECT box = layer.rect();
    s.tick();
    EXPECT_TRUE(hasColor(s, box, dialogStyle::kSelection)); // the initial text, selected
    s.click(box.R - 2, (box.T + box.B) / 2); // caret to the end
    s.type("!");
    s.release(5, 5); // only a press outside the box confirms
    EXPECT_TRUE(layer.isOpen());
    s.click(400, 400);
  });
  f.graphics.createTextEntry(*f.button, IText{}, f.button->rect(), "Bass", 28);
  f.graphics.createTextEntry(*f.button, IText{}, f.button->rect(), "Bass", 28);
  EXPECT_EQ(f.button->texts, std::vector<std::string>{"Bass!"});
}

// showMessageBox returns true for Yes: Enter and the Yes button answer yes, while Escape and No
// answer no.
TEST(MessageBoxLayer, AnswersByButtonsAndKeysAndWrapsItsText) {
  struct Case {
    std::function<void(IGraphicsHeadless&, IMessageBoxLayer&)> answer;
    bool yes;
    int leftOpen;
  } cases[] = {
      {[](IGraphicsHeadless& s, IMessageBoxLayer&) { s.key(Key::enter); }, true, 0},
      {[](IGraphicsHeadless& s, IMessageBoxLayer&) { s.key(Key::escape); }, false, 0},
      {[](IGraphicsHeadless& s, IMessageBoxLayer& box) { clickCentre(s, box.yesRect()); }, true, 0},
      {[](IGraphicsHeadless& s, IMessageBoxLayer& box) { clickCentre(s, box.noRect()); }, false, 0},
      // A press on Yes released elsewhere, and clicks outside the box, answer nothing.
      {[](IGraphicsHeadless& s, IMessageBoxLayer& box) {
         s.press(box.yesRect().L + 2, box.yesRect().T + 2);
         s.release(5, 5);
         s.click(5, 5);
       }, false, 1},
  };
  for (const Case& c : cases) {
    LayerFixture f;
    f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
      auto& box = dynamic_cast<IMessageBoxLayer&>(layer);
      EXPECT_GE(box.lines().size(), 2u);
      // Every wrapped line fits the box's width less a margin on each side, and the message needs
      // at least two lines.
      for (const std::string& line : box.lines())
        EXPECT_LE(f.graphics.measureText(dialogStyle::text(), line.c_str()), box.rect().W() - 2 * IMessageBoxLayer::kMargin);
      s.tick();
      EXPECT_TRUE(hasColor(s, box.rect(), dialogStyle::kCaptionFace));
      c.answer(s, box);
    });
    EXPECT_EQ(f.graphics.showMessageBox("A preset with that name already exists. Do you want to overwrite?", "Warning"), c.yes);
    // In the last case nothing answers, so the box is still open when the callback returns.
    // showMessageBox then gives false, and leftOpen counts the box.
    EXPECT_EQ(f.dialogs.leftOpen(), c.leftOpen);
  }
}

TEST(MessageBoxLayer, WrapsLongWordsAndKeepsLineBreaks) {
  LayerFixture f;
  std::string word(200, 'x');
  // The explicit newline ends a line. The single 200-letter word is wider than 100, so it is
  // broken across lines whose joined text gives back the word.
  auto lines = wrapText(f.graphics, dialogStyle::text(), "first\n" + word, 100);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "first");
  std::string joined;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_LE(f.graphics.measureText(dialogStyle::text(), lines[i].c_str()), 100.0);
    joined += lines[i];
  }
  EXPECT_EQ(joined, word);
}

namespace {
struct FileTree {
  TemporaryFolder folder;
  std::filesystem::path root = folder.path();
  FileTree() {
    // Files for the dialog to sort and filter: a hidden file, another extension, a name that is
    // not UTF-8, an upper-case extension and two folders. Each file holds one byte.
    for (const char* file : {"b.fxp", "A.fxp", "notes.txt", ".hidden.fxp", "sub/c.fxp", "Zed/x.fxb", "bad\xff.fxp", "C.FXP"}) {
      std::filesystem::path path = root / file;
      // Parent folders are made first so the nested files can be written.
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
  }
  std::string path(const char* name) const { return (root / name).string(); }
};

std::vector<std::string> names(const IFileDialogLayer& layer) {
  std::vector<std::string> out;
  for (const auto& entry : layer.entries()) out.push_back(entry.name);
  return out;
}

int indexOf(const IFileDialogLayer& layer, const std::string& name) {
  for (int i = 0; i < static_cast<int>(layer.entries().size()); ++i)
    if (layer.entries()[i].name == name) return i;
  // -1 when no entry has that name.
  return -1;
}
} // namespace

TEST(FileDialogLayer, ListsFoldersThenFilesOfTheExtensionAndNavigates) {
  LayerFixture f;
  FileTree tree;
  IFileDialogRequest request{EFileAction::open, tree.root.string(), "Preset", "fxp"};
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    IFileDialogLayer& files = asFiles(layer);
    // The listing is .., then folders, then files of the extension, each group sorted without
    // regard to case. The hidden file and notes.txt are left out.
    EXPECT_EQ(names(files), (std::vector<std::string>{"..", "sub", "Zed", "A.fxp", "b.fxp", "bad\xff.fxp", "C.FXP"}));
    s.tick(); // a file name that is not UTF-8 draws, and drawing goes on
    // A double click on a folder enters it, and a double click on .. at row 0 goes back up.
    s.doubleClick(files.rowRect(indexOf(files, "sub")).L + 10, files.rowRect(indexOf(files, "sub")).T + 5);
    EXPECT_EQ(files.directory(), tree.path("sub"));
    EXPECT_EQ(names(files), (std::vector<std::string>{"..", "c.fxp"}));
    s.doubleClick(files.rowRect(0).L + 10, files.rowRect(0).T + 5);
    EXPECT_EQ(files.directory(), tree.root.string());
    // A typed folder name is entered; a typed file name gets the extension.
    s.type("sub");
    s.key(Key::enter);
    EXPECT_EQ(files.directory(), tree.path("sub"));
    EXPECT_TRUE(files.fileName().text().empty());
    s.type("c");
    s.tick();
    EXPECT_TRUE(hasInk(s, files.fieldRect(), dialogStyle::kFieldFace));
    // Accepting "c" adds the extension and writes the folder and the name back into the request.
    clickCentre(s, files.acceptRect());
  });
  EXPECT_EQ(f.graphics.promptForFile(request), tree.path("sub/c.fxp"));
  EXPECT_EQ(request.directory, tree.path("sub"));
  EXPECT_EQ(request.fileName, "c.fxp");
  f.surface.tick();
  // After the dialog, a tick shows the panel colour again where it was drawn.
  EXPECT_TRUE(sameColor(f.surface.colorAt(400, 250), kPanel));
}

TEST(FileDialogLayer, OpenRefusesAMissingFileSaveTakesANewName) {
  LayerFixture f;
  FileTree tree;
  IFileDialogRequest open{EFileAction::open, tree.root.string(), "Preset", "fxp"};
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    // The request's name, Preset, becomes Preset.fxp, which does not exist, so Open refuses, stays
    // open and marks the field. Cancelling returns an empty path and leaves the request as it was.
    s.key(Key::enter); // "Preset.fxp" is not there
    EXPECT_TRUE(layer.isOpen());
    EXPECT_TRUE(asFiles(layer).refused());
    s.tick();
    EXPECT_TRUE(hasColor(s, asFiles(layer).fieldRect(), dialogStyle::kRefused));
    clickCentre(s, asFiles(layer).cancelRect());
  });
  EXPECT_EQ(f.graphics.promptForFile(open), "");
  EXPECT_EQ(open.directory, tree.root.string());
  EXPECT_EQ(open.fileName, "Preset");

  // A click on a file puts its name in the field; an upper-case extension is the extension.
  for (const char* name : {"A.fxp", "C.FXP"}) {
    f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
      IFileDialogLayer& files = asFiles(layer);
      // A click on a row copies its name into the field, and C.FXP is accepted as it stands.
      clickCentre(s, files.rowRect(indexOf(files, name)));
      EXPECT_EQ(files.fileName().text(), name);
      clickCentre(s, files.acceptRect());
    });
    EXPECT_EQ(f.graphics.promptForFile(open), tree.path(name));
  }

  IFileDialogRequest save{EFileAction::save, tree.root.string(), "Preset", "fxp"};
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    // There is no folder named nowhere, so this name is refused. Shift+Home then selects the
    // field's text so that New replaces it, and Save takes the new name with the extension added.
    s.type("nowhere/New");
    s.key(Key::enter);
    EXPECT_TRUE(asFiles(layer).refused()); // no such folder
    s.key(Key::home, true);
    s.type("New");
    s.key(Key::enter);
  });
  EXPECT_EQ(f.graphics.promptForFile(save), tree.path("New.fxp"));
  EXPECT_EQ(save.fileName, "New.fxp");
}

TEST(FileDialogLayer, StartsAtHomeWhenTheStartDirectoryIsNotHereAndScrollsLongLists) {
  LayerFixture f;
  TemporaryFolder home;
  for (int i = 0; i < 60; ++i) std::ofstream(home.path() / ("p" + std::to_string(100 + i) + ".fxb")) << "x";
  const char* previous = std::getenv("HOME");
  std::string saved = previous ? previous : "";
  setenv("HOME", home.path().c_str(), 1);
  IFileDialogRequest request{EFileAction::open, "C://", "Bank", "fxb"};
  f.dialogs.then([&](IGraphicsHeadless& s, IDialogLayer& layer) {
    IFileDialogLayer& files = asFiles(layer);
    EXPECT_EQ(files.directory(), home.path().string());
    // The 60 files plus .. make 61 entries, more than the list shows, so entry 60 starts out of
    // view.
    ASSERT_EQ(files.entries().size(), 61u);
    EXPECT_TRUE(files.rowRect(60).empty());
    IRECT list = files.listRect();
    s.wheel(list.L + 20, list.T + 20, -2);
    EXPECT_EQ(files.firstVisible(), 2 * IFileDialogLayer::kWheelRows);
    // End goes to the name field, so the list does not move. Four Page Downs then reach the last
    // entry, 60. Up selects 59, which is p158, since .. is entry 0 and p100 entry 1.
    s.key(Key::end); // the field's End, not the list's
    s.key(Key::pageDown);
    s.key(Key::pageDown);
    s.key(Key::pageDown);
    s.key(Key::pageDown);
    EXPECT_EQ(files.selected(), 60);
    EXPECT_FALSE(files.rowRect(60).empty());
    s.key(Key::up);
    s.key(Key::enter);
  });
  std::string chosen = f.graphics.promptForFile(request);
  // HOME is put back to its earlier value, or unset if it had none.
  if (previous) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
  EXPECT_EQ(chosen, (home.path() / "p158.fxb").string());
}

TEST(FileDialogLayer, AFolderThatCannotBeReadListsNothing) {
  // Root can read the folder whatever its permissions, so the test cannot hold when run as root.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  LayerFixture f;
  FileTree tree;
  // With no permissions the folder cannot be listed, so only .. is shown. The permissions are
  // given back at the end so the temporary tree can be removed.
  std::filesystem::permissions(tree.root / "sub", std::filesystem::perms::none);
  IFileDialogRequest request{EFileAction::open, tree.path("sub"), "", "fxp"};
  f.dialogs.then([&](IGraphicsHeadless&, IDialogLayer& layer) {
    EXPECT_EQ(names(asFiles(layer)), std::vector<std::string>{".."});
  });
  EXPECT_EQ(f.graphics.promptForFile(request), "");
  std::filesystem::permissions(tree.root / "sub", std::filesystem::perms::owner_all);
}
