/*
 * Each run method packs what its dialog shows into a Shown record and passes it to show. show logs
 * the record and takes the front scripted answer only when its kind matches. On a mismatch or an
 * empty script the queue is left as it was, the count of unexpected dialogs goes up, and the
 * dialog returns its dismissed result.
 */
#include "kit/IScriptedDialogs.h"

bool IScriptedDialogs::show(Shown shown, Answer& answer) {
  const Kind kind = shown.kind;
  shown_.push_back(std::move(shown));
  if (answers_.empty() || answers_.front().kind != kind) {
    ++unexpected_;
    return false;
  }
  answer = std::move(answers_.front());
  answers_.pop_front();
  return true;
}

int IScriptedDialogs::runPopupMenu(const IPopupMenu& menu, const IRECT& rect) {
  Answer answer;
  if (!show({.kind = Kind::menu, .rect = rect, .menu = menu}, answer)) return -1;
  // A scripted index the menu cannot choose, including the -1 from dismissMenu, returns -1.
  return menu.isChoosable(answer.number) ? answer.number : -1;
}

std::optional<std::string> IScriptedDialogs::runTextEntry(const IText&, const IRECT& rect, const std::string& text,
                                                          int maxLength) {
  Answer answer;
  // number is 1 for typed text and 0 for a cancel, so a cancel gives nothing just like an
  // unanswered entry.
  if (!show({.kind = Kind::textEntry, .rect = rect, .text = text, .maxLength = maxLength}, answer) || !answer.number)
    return std::nullopt;
  return answer.text;
}

bool IScriptedDialogs::runMessageBox(const std::string& text, const std::string& caption) {
  Answer answer;
  return show({.kind = Kind::messageBox, .text = text, .caption = caption}, answer) && answer.yes;
}

std::string IScriptedDialogs::runFileDialog(IFileDialogRequest& request) {
  Answer answer;
  // An unanswered file dialog gives an empty string.
  if (!show({.kind = Kind::fileDialog, .request = request}, answer)) return {};
  return completeFileChoice(request, request.directory, answer.text);
}
