// A plug-in parameter: its declaration, current value and the normalised mapping hosts and
// presets exchange.
#pragma once

#include <string>
#include <utility>
#include <vector>

class IParam {
public:
  enum class Kind { none, boolean, integer, enumeration, real };

  // Declarations. Each resets the range, step, default and value; a double declaration keeps an
  // earlier kind, as the kit always has.
  void initDouble(const char* name, double defaultValue, double minimum, double maximum, double step,
                  const char* label = "", double shape = 0.0);
  void initInt(const char* name, int defaultValue, int minimum, int maximum, const char* label = "");
  void initEnum(const char* name, int defaultValue, int count);
  void initBool(const char* name, bool defaultValue);
  void setDisplayText(int value, const char* text);
  void setAutomatable(bool automatable) { automatable_ = automatable; }
  void setNegateDisplay(bool negate) { negateDisplay_ = negate; }

  // Re-declaration that keeps the normalised value (the LFO rate's two forms).
  template <class Declare> void redeclareKeepingNormalized(Declare declare) {
    double normalized = getNormalized();
    declare(*this);
    setNormalized(normalized);
  }

  double value() const { return value_; }
  int intValue() const { return static_cast<int>(value_); }
  bool boolValue() const { return value_ >= 0.5; }
  void set(double value) { value_ = value; }
  void setNormalized(double normalized) { value_ = fromNormalized(normalized); }
  double getNormalized() const { return toNormalized(value_); }
  double toNormalized(double value) const;
  double fromNormalized(double normalized) const;
  void setToDefault() { value_ = default_; }

  Kind kind() const { return kind_; }
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  double step() const { return step_; }
  double shape() const { return shape_; }
  double defaultValue() const { return default_; }
  int displayPrecision() const { return precision_; }
  const std::string& name() const { return name_; }
  const std::string& label() const { return label_; }
  const std::string& group() const { return group_; }
  bool automatable() const { return automatable_; }
  bool negateDisplay() const { return negateDisplay_; }
  int displayTextCount() const { return static_cast<int>(displayTexts_.size()); }
  const std::vector<std::pair<int, std::string>>& displayTexts() const { return displayTexts_; }
  // The display text for an integer value, or nullptr.
  const char* displayTextFor(int value) const;

  // The editor's value text: the display text of the integer part, else the number with the
  // display precision (negated when so marked). Writes at most 31 characters and a zero.
  void valueText(char out[32]) const;
  std::string valueText() const;

private:
  void declare(Kind kind, const char* name, double defaultValue, double minimum, double maximum,
               double step, const char* label, double shape);

  Kind kind_ = Kind::none;
  double value_ = 0.0;
  double minimum_ = 0.0;
  double maximum_ = 1.0;
  double step_ = 1.0;
  double shape_ = 1.0;
  double default_ = 0.0;
  int precision_ = 0;
  std::string name_;
  std::string label_;
  std::string group_;
  bool automatable_ = true;
  bool negateDisplay_ = false;
  std::vector<std::pair<int, std::string>> displayTexts_;
};
