/*
 * Builds a modal Yes/No message box layer. wrapText breaks the message into lines that fit the
 * box's inner width by the surface's own text measurement. The constructor sizes and centres the
 * box from those lines, and the mouse and key handlers record the answer and close the layer.
 * yesRect and noRect are both derived from rect_, so hit tests and drawing use the same places.
 */
#include "kit/IMessageBoxLayer.h"

#include "kit/IDialogStyle.h"
#include "kit/IGraphics.h"
#include "kit/IUtf8.h"

#include <algorithm>

std::vector<std::string> wrapText(IGraphics& graphics, const IText& style, const std::string& raw, double width) {
  std::string text = utf8::repaired(raw);
  std::vector<std::string> lines;
  auto fits = [&](const std::string& line) { return graphics.measureText(style, line.c_str()) <= width; };
  std::size_t start = 0;
  // The test is <= so an empty text gives one empty line and a text ending in a line break gives a
  // final empty line.
  while (start <= text.size()) {
    std::size_t newline = text.find('\n', start);
    std::string paragraph = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
    std::string line;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      std::size_t space = paragraph.find(' ', pos);
      std::string word = paragraph.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
      pos = space == std::string::npos ? paragraph.size() : space + 1;
      std::string joined = line.empty() ? word : line + " " + word;
      if (fits(joined)) {
        line = joined;
        continue;
      }
      // A word that does not fit ends the current line and starts the next one.
      if (!line.empty()) lines.push_back(line);
      line.clear();
      // A word wider than the line is broken between characters.
      while (!word.empty() && !fits(word)) {
        // The cut begins after the first character, so each piece holds at least one character
        // even when that character alone is wider than the line; this keeps the loop advancing. It
        // then grows while the next character still fits.
        std::size_t cut = utf8::next(word, 0);
        while (cut < word.size() && fits(word.substr(0, utf8::next(word, cut)))) cut = utf8::next(word, cut);
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
      }
      // What is left of the word, possibly empty, begins the new line.
      line = word;
    }
    // Each paragraph's last line is kept even when empty, so blank lines in the text stay.
    lines.push_back(line);
    if (newline == std::string::npos) break;
    start = newline + 1;
  }
  return lines;
}

IMessageBoxLayer::IMessageBoxLayer(IGraphics& graphics, const std::string& text, const std::string& caption)
    : caption_(caption) {
  int width = std::min(kWidth, graphics.width());
  lines_ = wrapText(graphics, dialogStyle::text(), text, width - 2 * kMargin);
  // A text longer than the panel shows the lines that fit.
  int fixed = kCaptionHeight + 3 * kMargin + kButtonHeight;
  // With a 509-pixel panel this allows (509 − 84) / 18 = 23 lines; never fewer than 1.
  int maxLines = std::max((graphics.height() - fixed) / kLineHeight, 1);
  if (static_cast<int>(lines_.size()) > maxLines) lines_.resize(maxLines);
  int height = std::min(fixed + static_cast<int>(lines_.size()) * kLineHeight, graphics.height());
  // For 3 lines on an 800 × 509 panel the box is 360 × 138 at (220, 185).
  int left = (graphics.width() - width) / 2, top = (graphics.height() - height) / 2;
  rect_ = IRECT(left, top, left + width, top + height);
}

IRECT IMessageBoxLayer::noRect() const {
  // No sits in the box's bottom-right corner, a margin in from each edge; Yes lies 8 pixels to its
  // left.
  int bottom = rect_.B - kMargin, right = rect_.R - kMargin;
  return IRECT(right - kButtonWidth, bottom - kButtonHeight, right, bottom);
}

IRECT IMessageBoxLayer::yesRect() const {
  IRECT no = noRect();
  return IRECT(no.L - 8 - kButtonWidth, no.T, no.L - 8, no.B);
}

void IMessageBoxLayer::answer(bool yes) {
  yes_ = yes;
  close();
}

void IMessageBoxLayer::onMouseDown(int x, int y, const IMouseMod&) {
  pressed_ = yesRect().contains(x, y) ? 1 : noRect().contains(x, y) ? 2 : 0;
  if (pressed_) setDirty();
}

void IMessageBoxLayer::onMouseUp(int x, int y, const IMouseMod&) {
  // The press is cleared first, so any release ends the pressed look; only a release on the
  // pressed button answers.
  int button = pressed_;
  pressed_ = 0;
  if (!button) return;
  setDirty();
  if (button == 1 && yesRect().contains(x, y)) answer(true);
  if (button == 2 && noRect().contains(x, y)) answer(false);
}

void IMessageBoxLayer::onKeyDown(const IKeyPress& key) {
  // answer closes the layer, so one key ends the dialog.
  if (key.key == IKeyPress::Key::enter) answer(true);
  if (key.key == IKeyPress::Key::escape) answer(false);
}

void IMessageBoxLayer::draw(IGraphics& graphics) {
  using namespace dialogStyle;
  drawFrame(graphics, rect_);
  IRECT bar(rect_.L, rect_.T, rect_.R, rect_.T + kCaptionHeight);
  graphics.fillRect(kCaptionFace, bar);
  graphics.drawText(text(kHighlightText, true), caption_.c_str(), IRECT(bar.L + kMargin, centredTop(bar), bar.R, bar.B));
  int y = bar.B + kMargin;
  for (const std::string& line : lines_) {
    graphics.drawText(text(), line.c_str(), IRECT(rect_.L + kMargin, y, rect_.R - kMargin, y + kLineHeight));
    y += kLineHeight;
  }
  drawButton(graphics, yesRect(), "Yes", pressed_ == 1);
  drawButton(graphics, noRect(), "No", pressed_ == 2);
}
