/*
 * Turns preset definition text into a bank. parse splits the text into bracketed definitions of
 * "key = value" lines, keeping each line's number for errors. Builder applies each definition to a
 * fresh ParameterSheet, resolving "from" bases first and sync switches before other lines. It then
 * mirrors the display parameters from the selected units and loads library partial levels, copies
 * the values into the sheet the PresetBank was built on, and adds the preset. Every problem
 * becomes a "line N: ..." error, and a bad line is skipped without stopping the build.
 */
#include "tools/factory_bank/FactoryBankBuilder.h"

#include "common/ParamIndex.h"
#include "core/ParameterTable.h"
#include "dsp/WaveformLibrary.h"
#include "kit/IPlugBase.h"
#include "presets/PresetBank.h"
#include "tools/factory_bank/ParameterSheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace {

struct Line {
  int number;
  std::string key;
  std::string value;
};

struct Definition {
  int number;
  std::string name;
  std::vector<Line> lines;
};

// Returns "" for blank or all-whitespace text, so callers can test for emptiness after trimming.
std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole string must parse as a number: "1.5x" leaves end on 'x' and gives nullopt, and so do
// inf and nan.
std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool isOscillatorWaveform(int index) {
  return index == param::oscWaveform(1) || index == param::oscWaveform(2) || index == param::oscWaveform(3);
}
bool isRoutingSource(int index) {
  return index >= param::kRoutingBase && index < param::kMasterTranspose && (index - param::kRoutingBase) % 2 == 0;
}
bool isLfoWaveform(int index) {
  // Treats the LFO range as blocks of seven parameters, with the waveform at offset kLfoWaveform
  // in each.
  return index >= param::kLfoBase && index < param::kRoutingBase && (index - param::kLfoBase) % 7 == param::kLfoWaveform;
}

// Words a sound designer may write for parameters that have no display texts of their own.
std::optional<double> namedValue(int index, const std::string& text) {
  // Oscillator 3 has a fourth basic shape, Noise, so library tables start after it. On oscillator
  // 1, library entry 2 gives 3 + 2 = 5.
  if (isOscillatorWaveform(index)) {
    int basicShapes = index == param::oscWaveform(3) ? 4 : 3;
    const char* shapes[] = {"Saw", "Square", "Triangle", "Noise"};
    for (int s = 0; s < basicShapes; ++s)
      if (text == shapes[s]) return s;
    const WaveformLibrary& library = waveformLibrary();
    for (size_t t = 0; t < library.size(); ++t)
      if (text == library[t].name) return basicShapes + double(t);
  }
  if (isRoutingSource(index)) {
    if (text == "None") return 12;
    // "Env 2" gives 1 and "LFO 2" gives 5, so envelopes take 0 to 3 and LFOs 4 to 7.
    for (int k = 1; k <= 4; ++k) {
      if (text == "Env " + std::to_string(k)) return k - 1;
      if (text == "LFO " + std::to_string(k)) return k + 3;
    }
  }
  if (isLfoWaveform(index)) {
    const char* waves[] = {"Sine", "Ramp", "Square", "Triangle", "Random"};
    for (int w = 0; w < 5; ++w)
      if (text == waves[w]) return w;
  }
  return std::nullopt;
}

class Builder {
public:
  // bank_ is built on listSheet_, which is declared before it and so is constructed first;
  // reordering those fields would hand the bank an unbuilt sheet. If two parameters share a name,
  // the later index wins in indexByName_.
  explicit Builder(FactoryBankBuild& out) : out_(out), bank_(listSheet_) {
    for (int i = 0; i < listSheet_.paramCount(); ++i) indexByName_[listSheet_.getParam(i)->name()] = i;
  }

  void build(const std::vector<Definition>& definitions) {
    for (const Definition& definition : definitions) {
      if (definition.name.empty() || definition.name.size() > size_t(PresetBank::kMaxNameLength)) {
        error(definition.number, "a preset name needs 1 to 27 characters");
        continue;
      }
      bool known = false;
      // Only presets already added are compared, ignoring case, so the first definition of a name
      // is kept and later ones are reported.
      for (int k = 0; k < bank_.count(); ++k) known = known || compareIgnoringCase(bank_.name(k), definition.name) == 0;
      if (known) {
        error(definition.number, "\"" + definition.name + "\" is defined twice");
        continue;
      }
      // A fresh sheet each time: a re-declaration keeps an earlier kind, so forms do not reset.
      sheet_ = std::make_unique<ParameterSheet>();
      partialsGiven_ = {};
      apply(definitions, definition, 0);
      mirrorDisplays(definition.number);
      // This runs after apply, so the waveform chosen by the final lines decides which table is
      // loaded.
      loadTables();
      // The bank reads listSheet_, so the finished values must be copied there before addPreset.
      for (int i = 0; i < listSheet_.paramCount(); ++i) *listSheet_.getParam(i) = *sheet_->getParam(i);
      bank_.addPreset(definition.name);
    }
    // The bank bytes are written even when errors were recorded; main refuses to save in that
    // case.
    out_.bank = bank_.bankBytes();
    for (int k = 0; k < bank_.count(); ++k) out_.names.push_back(bank_.name(k));
  }

private:
  void error(int line, const std::string& text) { out_.errors.push_back("line " + std::to_string(line) + ": " + text); }

  // A "from" line applies an earlier preset's lines first. Sync switches go before the rates
  // they reshape.
  void apply(const std::vector<Definition>& definitions, const Definition& definition, int depth) {
    std::vector<const Line*> syncLines, otherLines;
    for (const Line& line : definition.lines) {
      if (line.key == "from") {
        const Definition* base = nullptr;
        for (const Definition& d : definitions) {
          // Only definitions above this one count. If several earlier ones share the name, the
          // last of them is used.
          if (&d == &definition) break;
          if (d.name == line.value) base = &d;
        }
        // Bases cannot form a cycle, but chains are still cut off: a "from" met at depth 17 is
        // reported instead of followed.
        if (!base || depth > 16)
          error(line.number, "\"from\" needs a preset defined above: " + line.value);
        else
          apply(definitions, *base, depth + 1);
      } else if (line.key.ends_with("Sync Active")) {
        syncLines.push_back(&line);
      } else {
        otherLines.push_back(&line);
      }
    }
    // Setting a sync switch re-declares its rate (see assign), so rate lines must be checked
    // against the new form afterwards.
    for (const Line* line : syncLines) assign(*line);
    for (const Line* line : otherLines) assign(*line);
  }

  void assign(const Line& line) {
    if (line.key.ends_with(" Partials") && line.key.starts_with("Oscillator ")) {
      assignPartials(line);
      return;
    }
    auto found = indexByName_.find(line.key);
    if (found == indexByName_.end()) {
      error(line.number, "no parameter is named \"" + line.key + "\"");
      return;
    }
    int index = found->second;
    IParam& p = *sheet_->getParam(index);
    std::optional<double> value;
    // A display text is tried first, then namedValue's words, then a plain number. If two texts
    // match, the later one wins.
    for (const auto& [v, text] : p.displayTexts())
      if (text == line.value) value = v;
    if (!value) value = namedValue(index, line.value);
    if (!value) value = number(line.value);
    bool stepped = p.kind() != IParam::Kind::real;
    // Stepped kinds accept only whole numbers, so 2.5 is rejected even when it lies within range.
    if (!value || *value < p.minimum() || *value > p.maximum() || (stepped && *value != std::floor(*value))) {
      error(line.number, "\"" + line.value + "\" is not a value of \"" + line.key + "\"");
      return;
    }
    p.set(*value);
    if (line.key.starts_with("LFO ") && line.key.ends_with(" Sync Active")) {
      // The digit after "LFO " picks the unit, so only single-digit LFO numbers are read.
      int lfo = line.key[4] - '0';
      declareLfoRate(*sheet_->getParam(param::lfoBase(lfo) + param::kLfoRate), lfo, p.boolValue());
    }
  }

  // "Oscillator N Partials = l1 l2 ...": levels in dB of partials 1, 2, ...; the rest stay at -70.
  void assignPartials(const Line& line) {
    // Position 11 holds the character after "Oscillator ". Rebuilding the exact key rejects names
    // such as "Oscillator 12 Partials".
    int osc = line.key.size() > 11 ? line.key[11] - '0' : 0;
    if (osc < 1 || osc > 3 || line.key != "Oscillator " + std::to_string(osc) + " Partials") {
      error(line.number, "no oscillator is named in \"" + line.key + "\"");
      return;
    }
    std::istringstream levels(line.value);
    std::string word;
    int k = 1;
    while (levels >> word) {
      std::optional<double> level = number(word);
      if (k > param::kPartialsPerOscillator || !level || *level < -70 || *level > 0) {
        error(line.number, "partial levels are up to 64 numbers from -70 to 0 dB");
        return;
      }
      sheet_->getParam(param::partial(osc, k++))->set(*level);
    }
    // An empty value still marks the oscillator, so loadTables leaves its partials alone.
    partialsGiven_[osc - 1] = true;
  }

  // A library waveform brings its partial levels, as when it is picked on the panel; a recall
  // applies the stored levels after the waveform, so they are stored with it. A "Partials" line
  // given for the oscillator replaces them.
  void loadTables() {
    for (int osc = 1; osc <= 3; ++osc) {
      int basicShapes = osc == 3 ? 4 : 3;
      // A negative table means a basic shape, which has no stored levels.
      int table = sheet_->getParam(param::oscWaveform(osc))->intValue() - basicShapes;
      if (table < 0 || partialsGiven_[osc - 1]) continue;
      const WaveformEntry& entry = waveformLibrary()[size_t(table)];
      for (int k = 1; k <= param::kPartialsPerOscillator; ++k) {
        double amplitude = entry.amplitudes[k - 1];
        // An amplitude of 0.5 gives about -6.02 dB. An amplitude of 0.0001 gives -80 and is
        // clamped to -70, and zero goes straight to -70.
        double level = amplitude > 0 ? std::clamp(20 * std::log10(amplitude), -70.0, 0.0) : -70.0;
        sheet_->getParam(param::partial(osc, k))->set(level);
      }
    }
  }

  // The editor's shared envelope and LFO panels show the selected units, and a recall applies
  // those display parameters after the units, so they must hold the same values.
  void mirrorDisplays(int line) {
    auto value = [&](int index) { return sheet_->getParam(index)->value(); };
    auto copy = [&](int display, int unit) { sheet_->getParam(display)->set(value(unit)); };
    // The two display selectors decide which envelope and which LFO the display parameters copy.
    int env = sheet_->getParam(param::kEnvelopeDisplay)->intValue();
    int lfo = sheet_->getParam(param::kLfoDisplay)->intValue();
    copy(param::kEnvPowerDisplay, param::envelopeBase(env) + param::kEnvPower);
    copy(param::kEnvExpDisplay, param::envelopeBase(env) + param::kEnvExpMode);
    copy(param::kEnvRelDisplay, param::envelopeBase(env) + param::kEnvRelMode);
    int base = param::lfoBase(lfo);
    copy(param::kLfoPowerDisplay, base + param::kLfoPower);
    copy(param::kLfoAmountDisplay, base + param::kLfoAmount);
    copy(param::kLfoPosDisplay, base + param::kLfoPos);
    copy(param::kEnvSyncDisplay, base + param::kLfoSyncActive);
    copy(param::kEnvRetrigDisplay, base + param::kLfoNoteRetrigger);
    // The value is still copied after this error is reported.
    if (value(base + param::kLfoWaveform) > sheet_->getParam(param::kLfoWaveDisplay)->maximum())
      error(line, "the LFO the editor shows needs a waveform from 0 to 4");
    copy(param::kLfoWaveDisplay, base + param::kLfoWaveform);
    IParam& freq = *sheet_->getParam(param::kLfoFreqDisplay);
    // The display is re-declared for the shown LFO's sync state before it is set.
    declareLfoFreqDisplay(freq, sheet_->getParam(base + param::kLfoSyncActive)->boolValue());
    freq.set(sheet_->getParam(base + param::kLfoRate)->value()); // same form, so the same normalised value
  }

  FactoryBankBuild& out_;
  ParameterSheet listSheet_;
  PresetBank bank_;
  std::unique_ptr<ParameterSheet> sheet_;
  // Records which oscillators had a Partials line in the current definition. It is reset for each
  // preset.
  std::array<bool, 3> partialsGiven_ = {};
  std::map<std::string, int> indexByName_;
};

std::vector<Definition> parse(const std::string& text, FactoryBankBuild& out) {
  std::vector<Definition> definitions;
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    // '#' starts a comment anywhere on a line, so a value cannot contain it. Line numbers count
    // from 1, including blank lines.
    std::string line = trimmed(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      // "[]" gives an empty name, which build later reports.
      definitions.push_back({number, trimmed(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    size_t equals = line.find('=');
    if (definitions.empty() || equals == std::string::npos) {
      out.errors.push_back("line " + std::to_string(number) + ": expected \"[Preset Name]\" or \"Parameter = value\"");
      continue;
    }
    // The line is split at the first '=', so a value may itself contain '='.
    definitions.back().lines.push_back({number, trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))});
  }
  return definitions;
}

} // namespace

FactoryBankBuild buildFactoryBank(const std::string& definitions) {
  FactoryBankBuild out;
  std::vector<Definition> parsed = parse(definitions, out);
  // The build runs even after parse errors, so both kinds of error collect in the same list.
  Builder(out).build(parsed);
  return out;
}
