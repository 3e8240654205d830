/*
 * Holds the text as repaired UTF-8 bytes, with caret and anchor offsets. Every edit goes through
 * setText, insert or eraseSelection, which repair the input and cut it so the byte limit and
 * character boundaries hold. moveCaret snaps any requested offset back to a character start. onKey
 * maps keys onto these; a backspace or delete with no selection first becomes a one-character
 * selection, which eraseSelection then removes.
 */
#include "kit/ITextLine.h"

#include "kit/IUtf8.h"

#include <algorithm>

ITextLine::ITextLine(const std::string& text, int maxLength) : maxLength_(maxLength) { setText(text); }

void ITextLine::setText(const std::string& text) {
  std::string clean = utf8::repaired(text);
  text_ = maxLength_ >= 0 ? utf8::cut(clean, static_cast<std::size_t>(maxLength_)) : clean;
  // Both offsets sit at the end, so a fresh text has no selection.
  caret_ = anchor_ = text_.size();
}

void ITextLine::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void ITextLine::placeCaret(std::size_t pos) { moveCaret(pos, false); }

void ITextLine::moveCaret(std::size_t pos, bool extend) {
  // Back to the start of the character that holds pos.
  std::size_t start = 0;
  // The walk starts at 0 each time. For pos 2 inside a three-byte character at 0, after is 3,
  // which is more than 2, so the caret lands at 0.
  while (start < text_.size()) {
    std::size_t after = utf8::next(text_, start);
    if (after > pos) break;
    start = after;
  }
  caret_ = start;
  if (!extend) anchor_ = start;
}

void ITextLine::eraseSelection() {
  std::size_t start = selectionStart();
  text_.erase(start, selectionEnd() - start);
  caret_ = anchor_ = start;
}

void ITextLine::insert(const std::string& typed) {
  eraseSelection();
  std::string clean = utf8::repaired(typed);
  if (maxLength_ >= 0) {
    // This is the room left after the erase; a text already over the limit gives 0 rather than a
    // wrapped value. With a limit of 10 and 8 bytes held, a two-byte character fits but a
    // three-byte one is dropped whole.
    std::size_t room = static_cast<std::size_t>(maxLength_) > text_.size() ? maxLength_ - text_.size() : 0;
    clean = utf8::cut(clean, room);
  }
  text_.insert(caret_, clean);
  caret_ = anchor_ = caret_ + clean.size();
}

bool ITextLine::onKey(const IKeyPress& key) {
  using Key = IKeyPress::Key;
  switch (key.key) {
  case Key::text:
    // Ctrl with any key but A is declined, so the caller may use it.
    if (key.ctrl) {
      if (key.text == "a" || key.text == "A") {
        selectAll();
        return true;
      }
      return false;
    }
    // Control characters are not text.
    for (char c : key.text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    insert(key.text);
    return true;
  case Key::backspace:
    // utf8::previous at 0 gives 0, so Backspace at the start erases nothing but still reports the
    // key as taken.
    if (!hasSelection()) anchor_ = utf8::previous(text_, caret_);
    eraseSelection();
    return true;
  case Key::del:
    if (!hasSelection()) anchor_ = utf8::next(text_, caret_);
    eraseSelection();
    return true;
  case Key::left:
    // Without Shift, an arrow collapses a selection to its near edge instead of moving past it.
    if (hasSelection() && !key.shift)
      moveCaret(selectionStart(), false);
    else
      moveCaret(utf8::previous(text_, caret_), key.shift);
    return true;
  case Key::right:
    if (hasSelection() && !key.shift)
      moveCaret(selectionEnd(), false);
    else
      moveCaret(utf8::next(text_, caret_), key.shift);
    return true;
  case Key::home:
    moveCaret(0, key.shift);
    return true;
  case Key::end:
    moveCaret(text_.size(), key.shift);
    return true;
  default:
    return false;
  }
}
