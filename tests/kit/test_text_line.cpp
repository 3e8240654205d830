// UTF-8 helpers and the editable line under the kit's text fields.
#include "kit/ITextLine.h"
#include "kit/IUtf8.h"

#include <gtest/gtest.h>

TEST(Utf8, CharactersAndBrokenBytes) {
  struct Case {
    std::string bytes;
    std::size_t length; // of the character at 0
  } cases[] = {
      {"a", 1},          {"\xC3\xA9", 2},   {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x8E\xB9", 4},
      {"\xC3", 0},       // cut short
      {"\xC0\xAF", 0},   // overlong '/'
      {"\xED\xA0\x80", 0}, // a surrogate
      {"\xF4\x90\x80\x80", 0}, // past U+10FFFF
      {"\x80", 0},       {"\xFF", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::charLength(c.bytes, 0), c.length) << c.bytes;
    EXPECT_EQ(utf8::isValid(c.bytes), c.length == c.bytes.size()) << c.bytes;
  }
  EXPECT_EQ(utf8::repaired("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(utf8::cut("a\xE2\x82\xAC" "b", 3), "a");
  EXPECT_EQ(utf8::cut("a\xE2\x82\xAC" "b", 4), "a\xE2\x82\xAC");
  EXPECT_EQ(utf8::previous("a\xE2\x82\xAC", 4), 1u);
  EXPECT_EQ(utf8::encode(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(utf8::encode(0xD800), "");
}

TEST(TextLine, CaretAndSelectionStayOnCharacterBoundaries) {
  ITextLine line("a\xC3\xA9z", 10);
  line.placeCaret(2); // inside "é": back to its start
  EXPECT_EQ(line.caret(), 1u);
  line.onKey(IKeyPress::named(IKeyPress::Key::right, true));
  EXPECT_EQ(line.selectionStart(), 1u);
  EXPECT_EQ(line.selectionEnd(), 3u);
  line.onKey(IKeyPress::typed("\xE2\x82\xAC"));
  EXPECT_EQ(line.text(), "a\xE2\x82\xAC" "z");
  IKeyPress selectAll = IKeyPress::typed("a");
  selectAll.ctrl = true;
  line.onKey(selectAll);
  line.onKey(IKeyPress::named(IKeyPress::Key::del));
  EXPECT_EQ(line.text(), "");
  // Broken bytes arrive as replacement characters and count against the limit.
  line.insert("\xFF\xFF\xFF\xFF");
  EXPECT_EQ(line.text(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
