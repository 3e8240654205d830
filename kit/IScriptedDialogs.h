// A dialog runner that answers from a script, for the headless surface: tests queue the user's
// answers, run the gesture that opens the dialogs, then read what each dialog showed.
#pragma once

#include "kit/IDialogRunner.h"
#include "kit/IPopupMenu.h"

#include <deque>
#include <string>
#include <vector>

class IScriptedDialogs : public IDialogRunner {
public:
  enum class Kind { menu, textEntry, messageBox, fileDialog };

  // One dialog as it was shown.
  struct Shown {
    Kind kind = Kind::menu;
    IRECT rect{};                 // menu, text entry
    IPopupMenu menu{};            // a copy of the menu's items and ticks
    std::string text{};           // text entry's initial text, message box text
    std::string caption{};        // message box
    int maxLength = 0;            // text entry
    IFileDialogRequest request{}; // file dialog, as it was asked
  };

  // The answers, in the order the dialogs will appear.
  void chooseMenuItem(int index) { answers_.push_back({Kind::menu, index, {}, false}); }
  void dismissMenu() { chooseMenuItem(-1); }
  void typeText(std::string text) { answers_.push_back({Kind::textEntry, 1, std::move(text), false}); }
  void cancelTextEntry() { answers_.push_back({Kind::textEntry, 0, {}, false}); }
  void answerMessageBox(bool yes) { answers_.push_back({Kind::messageBox, 0, {}, yes}); }
  // A name as typed into the dialog (relative to its start directory, or absolute); "" cancels.
  void chooseFile(std::string name) { answers_.push_back({Kind::fileDialog, 0, std::move(name), false}); }

  const std::vector<Shown>& shown() const { return shown_; }
  // Dialogs that found no answer of their kind at the front of the script; they were dismissed.
  int unexpected() const { return unexpected_; }
  bool allAnswered() const { return answers_.empty(); }

  int runPopupMenu(const IPopupMenu& menu, const IRECT& rect) override;
  std::optional<std::string> runTextEntry(const IText& style, const IRECT& rect, const std::string& text,
                                          int maxLength) override;
  bool runMessageBox(const std::string& text, const std::string& caption) override;
  std::string runFileDialog(IFileDialogRequest& request) override;

private:
  struct Answer {
    Kind kind = Kind::menu;
    int number = 0;
    std::string text;
    bool yes = false;
  };
  // Records the dialog, then takes the front answer when it is of the dialog's kind; else the
  // dialog is dismissed.
  bool show(Shown shown, Answer& answer);

  std::deque<Answer> answers_;
  std::vector<Shown> shown_;
  int unexpected_ = 0;
};
