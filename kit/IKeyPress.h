// A key press as the surface receives it: a named key for the editing and navigation keys, or the
// text the key typed (UTF-8), with the modifiers held.
#pragma once

#include <string>

struct IKeyPress {
  enum class Key { text, enter, escape, backspace, del, left, right, up, down, home, end, pageUp, pageDown, tab };

  Key key = Key::text;
  std::string text; // what a text key typed; empty for the named keys
  bool shift = false;
  bool ctrl = false;

  static IKeyPress named(Key key, bool shift = false) { return {key, {}, shift, false}; }
  static IKeyPress typed(std::string text) { return {Key::text, std::move(text), false, false}; }
};
