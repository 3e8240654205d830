/*
 * charLength decodes UTF-8 strictly, and the other helpers build on it. next and previous step
 * over one character or one stray byte. cut walks forward with next, and repaired walks forward
 * with charLength. encode goes the other way for a single code point. A byte run counts as a
 * character only when its lead byte, its continuation bytes and the decoded value all pass.
 */
#include "kit/IUtf8.h"

#include <algorithm>

namespace utf8 {
namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
} // namespace

std::size_t charLength(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = at(pos);
  std::size_t length;
  unsigned long codePoint;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would go past
  // U+10FFFF, so these ranges leave them out.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is not a character.
  if (text.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(at(pos + i))) return 0;
    codePoint = codePoint << 6 | (at(pos + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static constexpr unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // For example, E0 80 80 decodes to 0, which is below 0x800, so it is rejected.
  if (codePoint < kSmallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) return 0;
  return length;
}

std::size_t next(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  std::size_t length = charLength(text, pos);
  // A byte that starts no character is skipped alone, so a walk with next always advances.
  return pos + (length ? length : 1);
}

std::size_t previous(const std::string& text, std::size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, text.size());
  // A character is at most four bytes long; a stray byte counts as one.
  for (std::size_t back = 1; back <= 4 && back <= pos; ++back)
    if (charLength(text, pos - back) == back) return pos - back;
  // When no character ends exactly at pos, only the single byte before it is stepped over.
  return pos - 1;
}

std::string cut(const std::string& text, std::size_t maxBytes) {
  // Text that already fits is returned without walking it.
  if (text.size() <= maxBytes) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t after = next(text, end);
    // For 'a' followed by a two-byte character and maxBytes 2, end goes 0 then 1, the next
    // boundary 3 is past 2, and the result is "a".
    if (after > maxBytes) break;
    end = after;
  }
  return text.substr(0, end);
}

bool isValid(const std::string& text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = charLength(text, pos);
    if (!length) return false;
    pos += length;
  }
  return true;
}

std::string repaired(const std::string& text) {
  // Valid text is returned as it is, without being rebuilt.
  if (isValid(text)) return text;
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = charLength(text, pos);
    if (length) {
      out.append(text, pos, length);
      pos += length;
    } else {
      // Each bad byte gets its own replacement. E2 82 followed by 'a' fails at E2 and again at the
      // lone 82, which gives two replacements.
      out += "\xEF\xBF\xBD";
      ++pos;
    }
  }
  return out;
}

std::string encode(unsigned long c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Below 0x800 the top bits fit the lead byte's five: 0xE9 gives C3 A9.
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Surrogates give an empty string, as values past U+10FFFF do when they fall through every
    // branch.
    if (c >= 0xD800 && c <= 0xDFFF) return {};
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
} // namespace utf8
