#include "core/ParameterTable.h"

#include "common/ParamIndex.h"
#include "core/EffectParameters.h"
#include "core/ParamRows.h"
#include "engine/MidiMatrixNames.h"
#include "kit/IPlugBase.h"

#include <array>
#include <string>

const char* const kTempoDivisionTexts[12] = {"4/1", "2/1", "1/1", "1/2", "1/2t", "1/4",
                                             "1/4t", "1/8", "1/8t", "1/16", "1/32", "1/64"};

namespace {
using Kind = IParam::Kind;
using namespace paramrows;

std::string n(int number) { return std::to_string(number); }

void addOscillators(std::vector<ParamRow>& t) {
  t.push_back(percent("Oscillator 1 Pulsewidth", 50));
  for (int o = 1; o <= 3; ++o) {
    std::string osc = "Oscillator " + n(o);
    t.push_back(boolean(osc + " Power", o == 1));
    t.push_back(integer(osc + " Waveform", 0, o == 3 ? 259 : 258, 0));
    t.push_back(integer(osc + " Semi", -24, 24, 0, "Semi"));
    t.push_back(real(osc + " Fine", -1, 1, 0, 0.01, 1, "Semi"));
    t.push_back(percent(osc + " Amplitude", 50));
  }
  t.push_back(boolean("Oscillator 3 Routing Power", false));
  t.push_back(enumeration("Oscillator 3 Routing", 0, {"FM", "AM", "SYNC", "PWM", "VCF"}));
}

void addFilterAndMaster(std::vector<ParamRow>& t) {
  t.push_back(boolean("Filter Power", true));
  t.push_back(enumeration("Filter Type", 0, {"LP", "BP"}));
  t.push_back(percent("Filter Cutoff", 100));
  t.push_back(percent("Filter Resonance", 50));
  t.push_back(boolean("Filter Key-Follow", false));
  t.push_back(seconds("Filter Attack", 0, 0));
  t.push_back(seconds("Filter Decay", 0, 0));
  t.push_back(percent("Filter Sustain", 0));
  t.push_back(seconds("Filter Release", 0, 0));
  t.push_back(percent("Filter Amount", 0));

  t.push_back(boolean("Master Envelope Power", true));
  t.push_back(seconds("Master Attack", 0.005, 0.005));
  t.push_back(seconds("Master Decay", 0, 0));
  t.push_back(percent("Master Sustain", 100));
  t.push_back(seconds("Master Release", 0.005, 0.005));
  t.push_back(percent("Master Amount", 100));
  t.push_back(percent("Master Amplitude", 100));
}

void addEnvelopesAndLfos(std::vector<ParamRow>& t) {
  for (int e = 1; e <= 4; ++e) {
    std::string env = "Envelope " + n(e);
    t.push_back(boolean(env + " Power", false));
    t.push_back(seconds(env + " Attack", 0, 0));
    t.push_back(seconds(env + " Decay", 0, 0));
    t.push_back(percent(env + " Sustain", 100));
    t.push_back(seconds(env + " Release", 0, 0));
    t.push_back(boolean(env + " Exp. Mode", false));
    t.push_back(boolean(env + " Rel. Mode", false));
    t.push_back(bipolar(env + " Amount"));
  }
  for (int l = 1; l <= 4; ++l) {
    std::string lfo = "LFO " + n(l);
    t.push_back(boolean(lfo + " Power", false));
    t.push_back(real(lfo + " Rate", 0.01, 100, 0.01, 0.01, 2, "Hz"));
    t.push_back(integer(lfo + " Waveform", 0, 5, 0));
    t.push_back(percent(lfo + " Pos", 0));
    t.push_back(boolean(lfo + " Sync Active", false));
    t.push_back(boolean(lfo + " Note Retrigger", false));
    t.push_back(bipolar(lfo + " Amount"));
  }
}

void addRouting(std::vector<ParamRow>& t) {
  static const std::array<std::pair<const char*, const char*>, 10> kNames = {{
      {"Osc 1 Ptch Mod # Src", "Osc 1 Pitch Mod # Amt"},
      {"Osc 2 Ptch Mod # Src", "Osc 2 Pitch Mod # Amt"},
      {"Osc 3 Ptch Mod # Src", "Osc 3 Pitch Mod # Amt"},
      {"Osc 1 Amp Modulation # Src", "Osc 1 Amp Mod # Amt"},
      {"Osc 2 Amp Modulation # Src", "Osc 2 Amp Mod # Amt"},
      {"Osc 3 Amp Modulation # Src", "Osc 3 Amp Mod # Amt"},
      {"Osc 1 Pulse Width Mod # Src", "Osc 1 Pulse Width Mod # Amt"},
      {"Filter Cutoff Mod # Src", "Filter Cutoff Mod # Amt"},
      {"Filter Res Mod # Src", "Filter Res Modulation # Amt"},
      {"Master Amp Mod # Src", "Master Amp Modulation # Amt"},
  }};
  for (int slot = 1; slot <= 2; ++slot) {
    auto withSlot = [slot](std::string s) { return s.replace(s.find('#'), 1, n(slot)); };
    for (const auto& [source, amount] : kNames) {
      t.push_back(integer(withSlot(source), 0, 12, 0));
      t.push_back(bipolar(withSlot(amount)));
    }
  }
}

void addPerformance(std::vector<ParamRow>& t) {
  t.push_back(integer("Master Transpose", -24, 24, 0, "Semi"));
  t.push_back(enumeration("Note Mode", 0, {"M", "P"}));
  t.push_back(enumeration("Glide Mode", 0, {"Off", "HldK", "HldV", "AlwC", "AlwV"}));
  t.push_back(real("Glide Time", 0, 2, 0.2, 0.001, 2, "S"));
  t.push_back(boolean("Record", false));
}

void addPartials(std::vector<ParamRow>& t) {
  for (int o = 1; o <= 3; ++o)
    for (int k = 1; k <= 64; ++k)
      t.push_back(real("Oscillator " + n(o) + " Partial " + n(k), -70, 0, -70, 0.01, 0.5, "dB"));
}

void addMidiMatrix(std::vector<ParamRow>& t) {
  for (int i = 0; i < midimatrix::kDestinationCount; ++i) {
    std::string dest = midimatrix::kDestinationNames[i].data();
    ParamRow source;
    source.name = dest + " Source";
    source.kind = Kind::enumeration;
    source.maximum = midimatrix::kSourceCount - 1;
    source.defaultValue = i == 51 ? 1 : 0;
    for (int s = 0; s < midimatrix::kSourceCount; ++s) source.texts.emplace_back(s, midimatrix::kSourceNames[s].data());
    t.push_back(source);
    ParamRow amount = real(dest + " Amt", -100, 100, 0, 0.1, 1, "%");
    if (i == 51) amount.defaultValue = 16.666666666666664; // the stored default, one sixth of the range
    t.push_back(amount);
  }
}

void addEditorState(std::vector<ParamRow>& t, bool liveMode) {
  t.push_back(editorOnly(integer("Envelope Display", 1, 4, 1)));
  t.push_back(editorOnly(integer("LFO Display", 1, 4, 1)));
  t.push_back(editorOnly(boolean("Env Power Display", false)));
  t.push_back(editorOnly(boolean("Env Exp. Display", false)));
  t.push_back(editorOnly(boolean("Env Rel. Display", false)));
  t.push_back(editorOnly(boolean("LFO Power Display", false)));
  t.push_back(editorOnly(real("LFO Freq. Display", 0.01, 100, 0.01, 0.01, 2, "Hz")));
  t.push_back(editorOnly(bipolar("LFO Amount Display")));
  t.push_back(editorOnly(integer("LFO Wave Display", 0, 4, 0)));
  t.push_back(editorOnly(percent("LFO Pos Display", 0)));
  t.push_back(editorOnly(boolean("Env Sync Display", false)));
  t.push_back(editorOnly(boolean("Env Retrig. Display", false)));
  t.push_back(editorOnly(boolean("MIDI On", false)));
  t.push_back(editorOnly(boolean("USB Active", false)));
  t.push_back(editorOnly(real("Tune", 0, 1, 1, 0.1, 1, "")));
  t.push_back(ParamRow{}); // 472: reserved, never declared
  t.push_back(boolean("Live Mode", liveMode));
}
} // namespace

std::vector<ParamRow> parameterTable(bool liveMode) {
  std::vector<ParamRow> t;
  t.reserve(param::kCount);
  addOscillators(t);
  addFilterAndMaster(t);
  addEffectRows(t);
  addEnvelopesAndLfos(t);
  addRouting(t);
  addPerformance(t);
  addPartials(t);
  addMidiMatrix(t);
  addEditorState(t, liveMode);
  for (int i = 0; i < static_cast<int>(t.size()); ++i) t[i].index = i;
  return t;
}

void declareParameter(IParam& param, const ParamRow& row) {
  switch (row.kind) {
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
    param.initEnum(row.name.c_str(), static_cast<int>(row.defaultValue), static_cast<int>(row.maximum) + 1);
    for (const auto& [value, text] : row.texts) param.setDisplayText(value, text.c_str());
    break;
  case Kind::boolean:
    param.initBool(row.name.c_str(), row.defaultValue != 0.0);
    break;
  }
  param.setAutomatable(row.automatable);
}

void declareAllParameters(IPlugBase& plug, bool liveMode) {
  const std::vector<ParamRow> table = parameterTable(liveMode);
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
  param.redeclareKeepingNormalized([&](IParam& p) {
    if (synced) {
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
    p.setAutomatable(false);
  });
}
