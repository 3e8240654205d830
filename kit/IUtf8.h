// UTF-8 helpers for text the user edits and text the surface draws: character boundaries, cutting
// to a byte length without splitting a character, and repairing invalid bytes (file names on
// Linux are bytes, and cairo refuses to draw invalid UTF-8).
#pragma once

#include <cstddef>
#include <string>

namespace utf8 {
// The byte length of the valid character that starts at pos, or 0 when the bytes there are not one.
std::size_t charLength(const std::string& text, std::size_t pos);
// The start of the character after the one at pos (text.size() at the end).
std::size_t next(const std::string& text, std::size_t pos);
// The start of the character before pos (0 at the start).
std::size_t previous(const std::string& text, std::size_t pos);
// The longest prefix of at most maxBytes bytes that ends on a character boundary.
std::string cut(const std::string& text, std::size_t maxBytes);
bool isValid(const std::string& text);
// text with each byte that is not part of a valid character replaced by U+FFFD.
std::string repaired(const std::string& text);
// The UTF-8 form of a code point; empty for surrogates and values beyond U+10FFFF.
std::string encode(unsigned long codePoint);
} // namespace utf8
