// One line of editable text: the text, the caret and the selection (both byte offsets on character
// boundaries), and the editing keys. It never holds more than its maximum length in bytes, and
// never half a character.
#pragma once

#include "kit/IKeyPress.h"

#include <algorithm>
#include <cstddef>
#include <string>

class ITextLine {
public:
  // maxLength < 0: no limit.
  explicit ITextLine(const std::string& text = {}, int maxLength = -1);

  const std::string& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  // The selection runs between the anchor and the caret.
  std::size_t selectionStart() const { return std::min(anchor_, caret_); }
  std::size_t selectionEnd() const { return std::max(anchor_, caret_); }
  bool hasSelection() const { return anchor_ != caret_; }

  void setText(const std::string& text);
  void selectAll();
  // Moves the caret to byte offset pos (moved back to a character start), dropping the selection.
  void placeCaret(std::size_t pos);
  // Moves the caret to pos, selecting from the anchor.
  void extendTo(std::size_t pos) { moveCaret(pos, true); }
  // Replaces the selection with text, cut to what still fits.
  void insert(const std::string& text);
  // Backspace, Delete, arrows, Home, End and typed text; false for keys a line does not take.
  bool onKey(const IKeyPress& key);

private:
  void eraseSelection();
  void moveCaret(std::size_t pos, bool extend);

  std::string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  int maxLength_;
};
