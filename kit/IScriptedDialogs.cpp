#include "kit/IScriptedDialogs.h"

bool IScriptedDialogs::take(Kind kind, Answer& answer) {
  if (answers_.empty() || answers_.front().kind != kind) {
    ++unexpected_;
    return false;
  }
  answer = std::move(answers_.front());
  answers_.pop_front();
  return true;
}

int IScriptedDialogs::runPopupMenu(const IPopupMenu& menu, const IRECT& rect) {
  Shown shown;
  shown.kind = Kind::menu;
  shown.rect = rect;
  shown.menu = menu;
  shown_.push_back(shown);
  Answer answer;
  if (!take(Kind::menu, answer)) return -1;
  return menu.isChoosable(answer.number) ? answer.number : -1;
}

std::optional<std::string> IScriptedDialogs::runTextEntry(const IText&, const IRECT& rect, const std::string& text,
                                                          int maxLength) {
  Shown shown;
  shown.kind = Kind::textEntry;
  shown.rect = rect;
  shown.text = text;
  shown.maxLength = maxLength;
  shown_.push_back(shown);
  Answer answer;
  if (!take(Kind::textEntry, answer) || !answer.number) return std::nullopt;
  return answer.text;
}

bool IScriptedDialogs::runMessageBox(const std::string& text, const std::string& caption) {
  Shown shown;
  shown.kind = Kind::messageBox;
  shown.text = text;
  shown.caption = caption;
  shown_.push_back(shown);
  Answer answer;
  return take(Kind::messageBox, answer) && answer.yes;
}

std::string IScriptedDialogs::runFileDialog(IFileDialogRequest& request) {
  Shown shown;
  shown.kind = Kind::fileDialog;
  shown.request = request;
  shown_.push_back(shown);
  Answer answer;
  if (!take(Kind::fileDialog, answer)) return {};
  return completeFileChoice(request, request.directory, answer.text);
}
