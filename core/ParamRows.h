// Builders of parameter rows for the shapes the table uses again and again (percent, seconds,
// switches, lists); each group's rows are written with them beside its handler.
#pragma once

#include "core/ParameterTable.h"

#include <initializer_list>
#include <string>

namespace paramrows {

// Fills only what a real row needs; texts stay empty and every other field keeps its ParamRow
// default.
inline ParamRow real(const std::string& name, double minimum, double maximum, double def, double step,
                     double shape, const char* label) {
  ParamRow r;
  r.name = name;
  r.kind = IParam::Kind::real;
  r.minimum = minimum;
  r.maximum = maximum;
  r.defaultValue = def;
  r.step = step;
  r.shape = shape;
  r.label = label;
  return r;
}

// Runs from 0 to 100 in steps of 0.01, with shape 1.
inline ParamRow percent(const std::string& name, double def) { return real(name, 0, 100, def, 0.01, 1, "%"); }
// Always tops out at 10 seconds, with shape 3.
inline ParamRow seconds(const std::string& name, double minimum, double def) {
  return real(name, minimum, 10, def, 0.01, 3, "Sec");
}
// Centred at 0, from -100 to 100 percent.
inline ParamRow bipolar(const std::string& name) { return real(name, -100, 100, 0, 0.01, 1, "%"); }

// Step and shape are left at their ParamRow defaults.
inline ParamRow integer(const std::string& name, int minimum, int maximum, int def, const char* label = "") {
  ParamRow r;
  r.name = name;
  r.kind = IParam::Kind::integer;
  r.minimum = minimum;
  r.maximum = maximum;
  r.defaultValue = def;
  r.label = label;
  return r;
}

// The range is left at its default; the two texts name values 0 and 1.
inline ParamRow boolean(const std::string& name, bool def) {
  ParamRow r;
  r.name = name;
  r.kind = IParam::Kind::boolean;
  r.defaultValue = def ? 1 : 0;
  r.texts = {{0, "off"}, {1, "on"}};
  return r;
}

// Texts are numbered in list order and the maximum is the last number, so three texts give a
// maximum of 2; an empty list leaves it at -1.
inline ParamRow enumeration(const std::string& name, int def, std::initializer_list<const char*> texts) {
  ParamRow r;
  r.name = name;
  r.kind = IParam::Kind::enumeration;
  r.maximum = static_cast<double>(texts.size()) - 1;
  r.defaultValue = def;
  int value = 0;
  for (const char* t : texts) r.texts.emplace_back(value++, t);
  return r;
}

// Built from an empty list, whose maximum of -1 is replaced by 11 for the twelve division texts.
inline ParamRow tempoDivisions(const std::string& name, int def) {
  ParamRow r = enumeration(name, def, {});
  r.maximum = 11;
  for (int i = 0; i < 12; ++i) r.texts.emplace_back(i, kTempoDivisionTexts[i]);
  return r;
}

// Takes the row by value and returns the copy with automation off.
inline ParamRow editorOnly(ParamRow r) {
  r.automatable = false;
  return r;
}

} // namespace paramrows
