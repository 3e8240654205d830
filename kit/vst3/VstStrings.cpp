/*
 * Copies text into fixed-size record fields, 8-bit to 8-bit and UTF-8 to UTF-16, and reads UTF-16
 * fields back as UTF-8. Each copy stops one unit short of capacity and always writes the
 * terminating zero. toUtf8 also stops after capacity units, so a field filled to the end without a
 * zero is still read within bounds. Stray continuation bytes, cut-off sequences, values above
 * U+10FFFF and lone surrogates become U+FFFD instead of ending the text.
 */
#include "kit/vst3/VstStrings.h"

namespace vst3 {

void copyText(char* dst, int capacity, const char* src) {
  // A null destination or a capacity below 1 leaves the destination untouched; a null source gives
  // an empty string.
  if (!dst || capacity <= 0) return;
  int n = 0;
  if (src)
    for (; n < capacity - 1 && src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
}

void copyText(char16* dst, int capacity, const char* src) {
  if (!dst || capacity <= 0) return;
  int n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(src ? src : "");
  while (*s && n < capacity - 1) {
    uint32_t lead = *s++;
    uint32_t code = lead;
    int more = 0;
    if (lead >= 0x80 && lead < 0xC0) code = 0xFFFD; // a stray continuation byte
    else if (lead >= 0xF0) code = lead & 0x07, more = 3;
    else if (lead >= 0xE0) code = lead & 0x0F, more = 2;
    else if (lead >= 0xC0) code = lead & 0x1F, more = 1;
    // A sequence cut short leaves more above zero. The byte that stopped it is not consumed, so it
    // is read next as a lead byte of its own.
    for (; more > 0 && (*s & 0xC0) == 0x80; --more) code = (code << 6) | (*s++ & 0x3F);
    if (more > 0 || code > 0x10FFFF) code = 0xFFFD;
    if (code > 0xFFFF) {
      // A surrogate pair is written whole or not at all: with only one unit of room left, the copy
      // ends here.
      if (n + 2 > capacity - 1) break;
      // Example: U+1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
      code -= 0x10000;
      dst[n++] = static_cast<char16>(0xD800 + (code >> 10));
      dst[n++] = static_cast<char16>(0xDC00 + (code & 0x3FF));
    } else {
      dst[n++] = static_cast<char16>(code);
    }
  }
  dst[n] = 0;
}

std::string toUtf8(const char16* src, int capacity) {
  std::string out;
  if (!src) return out;
  for (int i = 0; i < capacity && src[i]; ++i) {
    uint32_t code = src[i];
    // A high surrogate joins the next unit only if that unit is a low surrogate inside capacity.
    // Any other unit in the surrogate range becomes U+FFFD, which is written as 3 bytes.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < capacity && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000)
      code = 0x10000 + ((code - 0xD800) << 10) + (src[++i] - 0xDC00);
    else if (code >= 0xD800 && code < 0xE000)
      code = 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

} // namespace vst3
