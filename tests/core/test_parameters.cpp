// Every declaration of the plug-in against the parameter list in data/parameters.tsv: each
// parameter's index, name, kind, range, default, step, shape, label and value texts, kept apart
// from the declaring code so that a slip in either one shows.
#include "../support/PluginEnvironment.h"
#include "common/ParamIndex.h"
#include "core/ParameterTable.h"
#include "core/Vandrel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// A private user folder, shared block and emulated device for every plug-in built here.
static PluginEnvironment environment("parameters");

namespace {
// One row of the parameter list, with fields in the order of its tab-separated columns; `texts`
// holds the value texts as pairs of value and text.
struct Expected {
  int index;
  std::string name, kind;
  double minimum, maximum, defaultValue, step, shape;
  std::string label;
  bool automatable;
  std::vector<std::pair<int, std::string>> texts;
};

// std::getline yields no empty field after a trailing separator, so one is added: "a\tb\t" gives
// {"a", "b", ""}. An empty line gives no parts.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!line.empty() && line.back() == sep) parts.push_back("");
  return parts;
}

std::vector<Expected> loadExpected() {
  // The list is read from the source tree, not the build folder, so the test needs
  // OSTREL_SOURCE_DIR defined at compile time.
  std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/tests/core/data/parameters.tsv");
  std::vector<Expected> rows;
  std::string line;
  std::getline(in, line); // header
  while (std::getline(in, line)) {
    auto c = split(line, '\t');
    // Each row needs at least ten columns; std::stoi and std::stod throw on a field that does not
    // start with a number.
    Expected e{std::stoi(c[0]), c[1], c[2], std::stod(c[3]), std::stod(c[4]), std::stod(c[5]), std::stod(c[6]),
               std::stod(c[7]), c[8], c[9] == "1", {}};
    // The eleventh column is optional and holds value texts such as "0=Off;1=On", split first at
    // ';' and then at the first '='.
    if (c.size() > 10 && !c[10].empty())
      for (const auto& t : split(c[10], ';')) {
        auto eq = t.find('=');
        e.texts.emplace_back(std::stoi(t.substr(0, eq)), t.substr(eq + 1));
      }
    rows.push_back(e);
  }
  return rows;
}

// Spells each kind the way the kind column of the list writes it; "?" only for a value outside the
// enumeration.
const char* kindName(IParam::Kind kind) {
  switch (kind) {
  case IParam::Kind::none: return "none";
  case IParam::Kind::boolean: return "bool";
  case IParam::Kind::integer: return "int";
  case IParam::Kind::enumeration: return "enum";
  case IParam::Kind::real: return "double";
  }
  return "?";
}
} // namespace

TEST(ParameterTable, EveryDeclarationMatchesTheParameterList) {
  auto expected = loadExpected();
  // The count is checked on both sides, so a row missing from either one fails before any field is
  // compared.
  ASSERT_EQ(expected.size(), 474u);
  Vandrel plug;
  ASSERT_EQ(plug.paramCount(), 474);
  for (const Expected& e : expected) {
    SCOPED_TRACE("index " + std::to_string(e.index) + " " + e.name);
    const IParam& p = *plug.getParam(e.index);
    EXPECT_EQ(p.name(), e.name);
    EXPECT_STREQ(kindName(p.kind()), e.kind.c_str());
    EXPECT_EQ(p.minimum(), e.minimum);
    EXPECT_EQ(p.maximum(), e.maximum);
    EXPECT_EQ(p.defaultValue(), e.defaultValue);
    // A freshly built plug-in holds every parameter at its default.
    EXPECT_EQ(p.value(), e.defaultValue);
    EXPECT_EQ(p.step(), e.step);
    EXPECT_EQ(p.shape(), e.shape);
    EXPECT_EQ(p.label(), e.label);
    EXPECT_EQ(p.group(), "");
    EXPECT_EQ(p.automatable(), e.automatable);
    EXPECT_EQ(p.displayTexts(), e.texts);
  }
}

TEST(ParameterTable, ReservedIndexStaysUndeclared) {
  Vandrel plug;
  const IParam& p = *plug.getParam(param::kReserved);
  EXPECT_EQ(p.kind(), IParam::Kind::none);
  EXPECT_EQ(p.name(), "");
  // 474 is one past the last index, so getParam returns nullptr there rather than an empty
  // declaration.
  EXPECT_EQ(plug.getParam(474), nullptr);
}

TEST(ParameterTable, LiveModeDefaultFollowsTheFlag) {
  // The flag passed to parameterTable decides only the Live Mode default in this check: 1 when
  // true, 0 when false.
  EXPECT_EQ(parameterTable(true)[param::kLiveMode].defaultValue, 1.0);
  EXPECT_EQ(parameterTable(false)[param::kLiveMode].defaultValue, 0.0);
}

TEST(ParameterTable, PrecisionAndMidiPitchDefaults) {
  Vandrel plug;
  EXPECT_EQ(plug.getParam(param::kMultiFxRate)->displayPrecision(), 3);
  EXPECT_EQ(plug.getParam(param::kTune)->displayPrecision(), 1);
  EXPECT_EQ(plug.getParam(param::midiMatrixSource(51))->valueText(), "P. Bend");
  EXPECT_EQ(plug.getParam(param::midiMatrixAmount(51))->value(), 16.666666666666664);
  // Destination 51 is the one skipped here, since its source is pitch bend by default.
  for (int d = 0; d < param::kMidiMatrixDestinations; ++d) {
    if (d == 51) continue;
    EXPECT_EQ(plug.getParam(param::midiMatrixSource(d))->valueText(), "None") << d;
  }
}

// A host that keeps normalised values as floats (Ardour does) hands every step back a hair off
// its double value; each step of every stepped parameter must come back as itself.
TEST(ParameterTable, EveryStepSurvivesAFloatRoundedNormalisedValue) {
  Vandrel plug;
  int stepped = 0;
  for (int i = 0; i < plug.paramCount(); ++i) {
    const IParam& p = *plug.getParam(i);
    // Only boolean, integer and enumeration parameters are stepped; real and undeclared ones are
    // skipped.
    if (p.kind() == IParam::Kind::none || p.kind() == IParam::Kind::real) continue;
    ++stepped;
    // `v` runs from the minimum to the maximum by adding the step, and fromNormalized must give
    // back exactly that double.
    for (double v = p.minimum(); v <= p.maximum(); v += p.step()) {
      float rounded = static_cast<float>(p.toNormalized(v));
      EXPECT_EQ(p.fromNormalized(rounded), v) << i << " " << p.name();
    }
  }
  // 140 is the number of stepped parameters counted by the loop above.
  EXPECT_EQ(stepped, 140);
}

TEST(ParameterTable, LfoRateSwitchesFormsKeepingTheNormalisedValue) {
  Vandrel plug;
  IParam& rate = *plug.getParam(param::lfoBase(1) + param::kLfoRate);
  rate.setNormalized(0.75);
  // The parameter is declared again in place: true gives 12 synced divisions (0 to 11), false
  // gives back the continuous 0 to 100 range with no texts, and in both cases the name stays the
  // same.
  declareLfoRate(rate, 1, true);
  EXPECT_EQ(rate.kind(), IParam::Kind::enumeration);
  EXPECT_EQ(rate.displayTextCount(), 12);
  EXPECT_EQ(rate.maximum(), 11.0);
  EXPECT_EQ(rate.value(), 6.0); // 0.75^2 x 11 = 6.19, floored
  EXPECT_STREQ(rate.displayTextFor(11), "1/64");
  declareLfoRate(rate, 1, false);
  EXPECT_EQ(rate.maximum(), 100.0);
  EXPECT_EQ(rate.displayTextCount(), 0);
  EXPECT_EQ(rate.name(), "LFO 1 Rate");
}
