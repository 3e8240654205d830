/*
 * Describes every plug-in parameter as a row of data, numbers the rows by position and turns each
 * row into a kit declaration. parameterTable appends the groups in a fixed order and then stamps
 * each row's index. declareAllParameters builds the table once and declares it in index ranges, in
 * an order that differs from index order. declareLfoRate and declareLfoFreqDisplay switch a single
 * parameter between an Hz form and a twelve-entry tempo-division form.
 */
#include "core/ParameterTable.h"

#include "common/ParamIndex.h"
#include "core/ParameterGroups.h"
#include "kit/IPlugBase.h"

#include <string>

const char* const kTempoDivisionTexts[12] = {"4/1", "2/1", "1/1", "1/2", "1/2t", "1/4",
                                             "1/4t", "1/8", "1/8t", "1/16", "1/32", "1/64"};

namespace {
using Kind = IParam::Kind;
} // namespace

std::vector<ParamRow> parameterTable(bool liveMode) {
  using namespace paramgroups;
  std::vector<ParamRow> t;
  // Reserving param::kCount lets the group appends below run without reallocating.
  t.reserve(param::kCount);
  addOscillatorRows(t);
  addFilterRows(t);
  addMasterRows(t);
  addEffectRows(t);
  addEnvelopeRows(t);
  addLfoRows(t);
  addRoutingRows(t);
  addPerformanceRows(t);
  addPartialRows(t);
  addMidiMatrixRows(t);
  addEditorStateRows(t, liveMode);
  // The index is the row's position, so the order of the add calls above fixes every parameter's
  // index; reordering them renumbers parameters.
  for (int i = 0; i < static_cast<int>(t.size()); ++i) t[i].index = i;
  return t;
}

void declareParameter(IParam& param, const ParamRow& row) {
  switch (row.kind) {
  // The early return also skips setAutomatable, so a none row leaves the parameter object
  // untouched.
  case Kind::none:
    return;
  case Kind::real:
    param.initDouble(row.name.c_str(), row.defaultValue, row.minimum, row.maximum, row.step, row.label.c_str(),
                     row.shape);
    break;
  case Kind::integer:
    param.initInt(row.name.c_str(), static_cast<int>(row.defaultValue), static_cast<int>(row.minimum),
                  static_cast<int>(row.maximum), row.label.c_str());
    break;
  case Kind::enumeration:
    // Enum values run from 0 to maximum, so the count is maximum + 1; a maximum of 11 gives 12
    // entries.
    param.initEnum(row.name.c_str(), static_cast<int>(row.defaultValue), static_cast<int>(row.maximum) + 1);
    for (const auto& [value, text] : row.texts) param.setDisplayText(value, text.c_str());
    break;
  case Kind::boolean:
    // Any nonzero default declares the switch as on.
    param.initBool(row.name.c_str(), row.defaultValue != 0.0);
    break;
  }
  param.setAutomatable(row.automatable);
}

void declareAllParameters(IPlugBase& plug, bool liveMode) {
  const std::vector<ParamRow> table = parameterTable(liveMode);
  // Ranges are inclusive, and table[i] relies on row i describing parameter i, which the index
  // stamping guarantees.
  auto declareRange = [&](int first, int last) {
    for (int i = first; i <= last; ++i) declareParameter(*plug.getParam(i), table[i]);
  };
  declareRange(param::kMasterEnvelopePower, param::kMasterAmplitude);
  declareRange(param::kMasterTranspose, param::kRecord);
  declareRange(param::kEnvelopeDisplay, param::kLiveMode);
  declareRange(0, param::kOsc3Routing);
  declareRange(param::kEnvelopeBase, param::kLfoBase - 1);
  declareRange(param::kLfoBase, param::kRoutingBase - 1);
  declareRange(param::kFilterPower, param::kFilterAmount);
  declareRange(param::kRoutingBase, param::kMasterTranspose - 1);
  declareRange(param::kMultiFxPower, param::kReverbMix);
  declareRange(param::kPartialBase, param::kMidiMatrixBase - 1);
  declareRange(param::kMidiMatrixBase, param::kEnvelopeDisplay - 1);
}

void declareLfoRate(IParam& param, int lfo, bool synced) {
  std::string name = "LFO " + std::to_string(lfo) + " Rate";
  // Both forms are declared inside the callback, so toggling sync swaps the whole declaration of
  // the same parameter object.
  param.redeclareKeepingNormalized([&](IParam& p) {
    if (synced) {
      // Twelve entries, one per kTempoDivisionTexts string; the default 0 shows "4/1".
      p.initEnum(name.c_str(), 0, 12);
      for (int i = 0; i < 12; ++i) p.setDisplayText(i, kTempoDivisionTexts[i]);
    } else {
      p.initDouble(name.c_str(), 0.01, 0.01, 100, 0.01, "Hz", 2);
    }
  });
}

void declareLfoFreqDisplay(IParam& param, bool synced) {
  param.redeclareKeepingNormalized([&](IParam& p) {
    if (synced) {
      p.initEnum("LFO Freq. Display", 0, 12);
      for (int i = 0; i < 12; ++i) p.setDisplayText(i, kTempoDivisionTexts[i]);
    } else {
      p.initDouble("LFO Freq. Display", 0.01, 0.01, 100, 0.01, "Hz", 2);
    }
    // Set inside the callback after either init, so the display parameter is non-automatable in
    // both forms.
    p.setAutomatable(false);
  });
}
