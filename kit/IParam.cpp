/*
 * Declares parameters, converts between plain values and normalised positions in 0..1, and formats
 * values for display. Every init function goes through declare, which resets name, label, group,
 * range, default and display texts and derives the display precision from the step. initBool then
 * adds "off" and "on". fromNormalized snaps enumerations, booleans and integers to their steps,
 * and valueText prefers a display text over the number.
 */
#include "kit/IParam.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Names, labels and display texts are cut to 31 bytes, leaving room for the terminator in
// valueText's 32-byte buffer.
constexpr size_t kMaxText = 31;

std::string limited(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

// Counts decimals until the step is whole, at most 6: 0.25 becomes 2.5, then 25, giving 2.
int precisionForStep(double step) {
  int precision = 0;
  while (step != std::floor(step) && precision < 6) {
    ++precision;
    step *= 10.0;
  }
  return precision;
}
} // namespace

void IParam::declare(Kind kind, const char* name, double defaultValue, double minimum, double maximum,
                     double step, const char* label, double shape) {
  kind_ = kind;
  name_ = limited(name);
  label_ = limited(label);
  group_.clear();
  minimum_ = minimum;
  // The maximum is kept at least one step above the minimum: initEnum with a count of 1 gives the
  // range 0..1.
  maximum_ = std::max(maximum, minimum + step);
  step_ = step;
  default_ = defaultValue;
  value_ = defaultValue;
  // A zero shape keeps the shape already set.
  if (shape != 0.0) shape_ = shape;
  precision_ = precisionForStep(step);
  displayTexts_.clear();
}

void IParam::initDouble(const char* name, double defaultValue, double minimum, double maximum, double step,
                        const char* label, double shape) {
  // An existing kind other than none is kept.
  declare(kind_ == Kind::none ? Kind::real : kind_, name, defaultValue, minimum, maximum, step, label, shape);
}

void IParam::initInt(const char* name, int defaultValue, int minimum, int maximum, const char* label) {
  declare(Kind::integer, name, defaultValue, minimum, maximum, 1.0, label, 0.0);
}

void IParam::initEnum(const char* name, int defaultValue, int count) {
  declare(Kind::enumeration, name, defaultValue, 0.0, count - 1, 1.0, "", 0.0);
}

void IParam::initBool(const char* name, bool defaultValue) {
  declare(Kind::boolean, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, "", 0.0);
  setDisplayText(0, "off");
  setDisplayText(1, "on");
}

void IParam::setDisplayText(int value, const char* text) {
  for (auto& entry : displayTexts_) {
    if (entry.first == value) {
      entry.second = limited(text);
      return;
    }
  }
  displayTexts_.emplace_back(value, limited(text));
}

const char* IParam::displayTextFor(int value) const {
  for (const auto& entry : displayTexts_)
    if (entry.first == value) return entry.second.c_str();
  return nullptr;
}

double IParam::toNormalized(double value) const {
  value = std::clamp(value, minimum_, maximum_);
  // The fraction is raised to 1/shape here and to shape in fromNormalized, so the two invert each
  // other: with shape 2 on 0..100, 25 maps to 0.5 and back to 25.
  return std::pow((value - minimum_) / (maximum_ - minimum_), 1.0 / shape_);
}

double IParam::fromNormalized(double normalized) const {
  double value = minimum_ + std::pow(normalized, shape_) * (maximum_ - minimum_);
  if (kind_ == Kind::enumeration) {
    // An enumeration takes the step at or below the value. A step's own normalised value comes
    // back a hair below itself through the shape and, above all, through hosts that keep
    // normalised values in single precision: a value within a float's rounding of the next step
    // is that step, not the one below.
    double below = std::floor(value / step_ + 1e-9) * step_;
    double next = below + step_;
    if (next <= maximum_ && normalized >= toNormalized(next) * (1.0 - FLT_EPSILON)) below = next;
    value = below;
  } else if (kind_ == Kind::boolean || kind_ == Kind::integer) {
    // Booleans and integers round to the nearest step: 0.6 becomes 1.
    value = std::floor(value / step_ + 0.5) * step_;
  }
  return std::min(value, maximum_);
}

void IParam::valueText(char out[32]) const {
  // The display text is found by the value truncated to an integer.
  if (const char* text = displayTextFor(static_cast<int>(value_))) {
    std::snprintf(out, 32, "%s", text);
    return;
  }
  double shown = negateDisplay_ ? -value_ : value_;
  // With no decimals the value is truncated toward zero, so 2.7 shows as 2.
  if (precision_ == 0)
    std::snprintf(out, 32, "%d", static_cast<int>(shown));
  else
    std::snprintf(out, 32, "%.*f", precision_, shown);
}

std::string IParam::valueText() const {
  char text[32];
  valueText(text);
  return text;
}
