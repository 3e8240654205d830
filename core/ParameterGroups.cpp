/*
 * Builds each parameter group's rows and applies a changed value to ControlEngine by its offset
 * from the group's first index, so a group's row order and its handler's switch have to agree.
 * Values pass through toInt or finite first, so non-finite input becomes 0. Oscillator waveforms
 * beyond the basic shapes go on to OscillatorWavesHandlers. An LFO's sync change re-declares and
 * notifies its rate parameter, and the display parameters forward an edit to the parameter of the
 * selected envelope or LFO.
 */
#include "core/ParameterGroups.h"

#include "common/ParamIndex.h"
#include "core/OscillatorWavesHandlers.h"
#include "core/ParamRows.h"
#include "engine/ControlEngine.h"
#include "engine/MidiMatrixNames.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace paramgroups {

namespace {
using namespace paramrows;
using Kind = IParam::Kind;

std::string n(int number) { return std::to_string(number); }

// Non-finite input gives 0. The clamp to ±1e6 keeps the cast within int's range, and the cast
// truncates toward zero, so 2.7 gives 2 and -2.7 gives -2.
int toInt(double value) { return std::isfinite(value) ? int(std::clamp(value, -1.0e6, 1.0e6)) : 0; }
double finite(double value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

void addOscillatorRows(std::vector<ParamRow>& t) {
  // Pulse width comes first. Then come five rows per oscillator in the order Power, Waveform,
  // Semi, Fine, Amplitude, the a % 5 order the handler switches on.
  t.push_back(percent("Oscillator 1 Pulsewidth", 50));
  for (int o = 1; o <= 3; ++o) {
    std::string osc = "Oscillator " + n(o);
    t.push_back(boolean(osc + " Power", o == 1));
    // Waveform values past the basic shapes select tables: 3 to 258 for the first two oscillators
    // and 4 to 259 for the third, 256 values each.
    t.push_back(integer(osc + " Waveform", 0, o == 3 ? 259 : 258, 0));
    t.push_back(integer(osc + " Semi", -24, 24, 0, "Semi"));
    t.push_back(real(osc + " Fine", -1, 1, 0, 0.01, 1, "Semi"));
    t.push_back(percent(osc + " Amplitude", 50));
  }
  t.push_back(boolean("Oscillator 3 Routing Power", false));
  t.push_back(enumeration("Oscillator 3 Routing", 0, {"FM", "AM", "SYNC", "PWM", "VCF"}));
}

namespace {
// The engine's part; returns the custom wave table (0 and up) a waveform beyond the basic shapes
// selects, or -1.
int applyOscillatorToEngine(ControlEngine& e, int index, double value) {
  // Fifteen slots, five for each of three oscillators; e.g. a = 7 is oscillator index 1, case 2
  // (Semi).
  const int a = index - param::oscPower(1);
  if (a < 0 || a >= 15) return -1;
  const int o = a / 5;
  OscillatorSettings& osc = e.osc[o];
  switch (a % 5) {
  case 0:
    osc.power = value != 0.0;
    break;
  case 1: {
    // A negative waveform counts as shape 0.
    const int w = std::max(0, toInt(value));
    const int shapes = ControlEngine::basicShapes(o);
    // E.g. oscillator index 0 with three basic shapes and w = 5 selects table 2. The engine's
    // waveform is left for applyOscillator to set once the table loads.
    if (w >= shapes) return w - shapes;
    if (e.noteMode == 1) {
      // Poly voices all play oscillator 1's shape.
      if (o != 0) break;
      for (auto& each : e.osc) each.waveform = w;
    } else {
      osc.waveform = w;
    }
    break;
  }
  case 2:
    osc.semitone = toInt(value);
    // Semi and Fine each rebuild tune from both parts, so either can change alone.
    osc.tune = osc.semitone + osc.fine;
    break;
  case 3:
    osc.fine = finite(value);
    osc.tune = osc.semitone + osc.fine;
    break;
  case 4:
    osc.amplitude = finite(value);
    break;
  }
  return -1;
}
} // namespace

void applyOscillator(ControlEngine& e, OscillatorWavesHandlers& waves, int index, double value) {
  // An index outside the oscillator rows yields -1 from the engine's part; if a % 5 is still 1,
  // selectBasicShape rejects the oscillator as out of range.
  const int a = index - param::oscPower(1);
  const int osc = a / 5;
  const bool poly = e.noteMode == 1;
  const int table = applyOscillatorToEngine(e, index, value);
  if (table >= 0) {
    const int loaded = waves.loadTable(osc, table, poly);
    for (int o = 0; o < 3; ++o)
      if (loaded & (1 << o)) e.osc[o].waveform = ControlEngine::basicShapes(o);
  } else if (a % 5 == 1) {
    // The result is ignored: the engine's part has already applied or dropped the shape under the
    // same poly rule.
    waves.selectBasicShape(osc, toInt(value), poly);
  }
}

void addLfoRows(std::vector<ParamRow>& t) {
  // Seven rows per LFO, matching a % 7 in the handler.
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

namespace {
// The engine's part; true for "Sync Active".
bool applyLfoToEngine(ControlEngine& e, int index, double value) {
  const int a = index - param::kLfoBase;
  // Four LFOs of seven rows each.
  if (a < 0 || a >= 28) return false;
  LfoGenerator& lfo = e.lfos[a / 7];
  switch (a % 7) {
  case param::kLfoPower:
    lfo.setPower(toInt(value));
    break;
  case param::kLfoRate:
    lfo.setRate(finite(value));
    break;
  case param::kLfoWaveform:
    lfo.waveform = toInt(value);
    break;
  case param::kLfoPos:
    lfo.pos = std::clamp(finite(value), 0.0, 100.0);
    break;
  case param::kLfoSyncActive:
    // Any nonzero value counts as on. Only this case reports true, so applyLfo re-declares the
    // rate only for a sync change.
    lfo.syncActive = toInt(value) != 0 ? 1 : 0;
    return true;
  case param::kLfoNoteRetrigger:
    lfo.noteRetrigger = toInt(value) != 0 ? 1 : 0;
    break;
  case param::kLfoAmount:
    // The ±100 percent amount is stored as -1 to 1.
    lfo.amount = finite(value) / 100.0;
    break;
  }
  return false;
}
} // namespace

void applyLfo(ControlEngine& e, IPlugBase& plug, int index, double value) {
  if (!applyLfoToEngine(e, index, value)) return;
  // "Sync Active" changed: the rate takes the form of the new sync state and is re-applied. The
  // synced form carries the twelve division texts; re-declaring only on a real change keeps the
  // re-application of every parameter free of allocation.
  const int lfo = (index - param::kLfoBase) / 7 + 1;
  IParam* rate = plug.getParam(param::lfoBase(lfo) + param::kLfoRate);
  if (!rate) return;
  const bool synced = value != 0.0;
  if ((rate->displayTextCount() == 12) != synced) declareLfoRate(*rate, lfo, synced);
  // Runs whether or not the rate was re-declared.
  plug.notifyParamChange(param::lfoBase(lfo) + param::kLfoRate);
}

void addEnvelopeRows(std::vector<ParamRow>& t) {
  // Eight rows per envelope, matching c % 8 in applyEnvelope.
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
}

void applyEnvelope(ControlEngine& e, int index, double value) {
  const int c = index - param::kEnvelopeBase;
  // Four envelopes of eight rows. Sustain and amount are stored as fractions, so 50 percent
  // becomes 0.5.
  if (c < 0 || c >= 32) return;
  EnvelopeGenerator& env = e.envelopes[c / 8];
  value = finite(value);
  switch (c % 8) {
  case param::kEnvPower: env.setPower(value != 0.0); break;
  case param::kEnvAttack: env.attack = value; break;
  case param::kEnvDecay: env.decay = value; break;
  case param::kEnvSustain: env.sustain = value / 100.0; break;
  case param::kEnvRelease: env.release = value; break;
  case param::kEnvExpMode: env.exponential = value != 0.0; break;
  case param::kEnvRelMode: env.releaseOnNoteOff = value != 0.0; break;
  case param::kEnvAmount: env.amount = value / 100.0; break;
  }
}

void addFilterRows(std::vector<ParamRow>& t) {
  // Ten rows; applyFilter matches them by absolute index rather than by offset.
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
}

void applyFilter(ControlEngine& e, int index, double value) {
  value = finite(value);
  EnvelopeGenerator& env = e.filterEnvelope;
  switch (index) {
  case param::kFilterPower: e.filter.power = value != 0.0; break;
  case param::kFilterType: e.filter.type = toInt(value); break;
  case param::kFilterCutoff: e.filter.cutoff = value; break;
  // Resonance is truncated to a whole number, while cutoff keeps its fraction.
  case param::kFilterResonance: e.filter.resonance = toInt(value); break;
  case param::kFilterKeyFollow: e.filter.keyFollow = value != 0.0; break;
  case param::kFilterAttack: env.attack = value; break;
  case param::kFilterDecay: env.decay = value; break;
  case param::kFilterSustain: env.sustain = value / 100.0; break;
  case param::kFilterRelease: env.release = value; break;
  case param::kFilterAmount: env.amount = value / 100.0; break;
  default: break;
  }
}

void addRoutingRows(std::vector<ParamRow>& t) {
  // Each name carries a '#' that becomes the slot number.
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
  // Slot 1's twenty rows come first, then slot 2's, each a source followed by an amount, which is
  // how applyRouting splits the offset.
  for (int slot = 1; slot <= 2; ++slot) {
    // The copied name has its first '#' replaced, e.g. "Osc 1 Ptch Mod # Src" becomes "Osc 1 Ptch
    // Mod 2 Src" in slot 2.
    auto withSlot = [slot](std::string s) { return s.replace(s.find('#'), 1, n(slot)); };
    for (const auto& [source, amount] : kNames) {
      t.push_back(integer(withSlot(source), 0, 12, 0));
      t.push_back(bipolar(withSlot(amount)));
    }
  }
}

void applyRouting(ControlEngine& e, int index, double value) {
  const int d = index - param::kRoutingBase;
  if (d < 0 || d >= 40) return;
  // E.g. d = 23 gives slot 1 and a = 3, an odd offset, so it is the amount of destination 1.
  const int slot = d < 20 ? 0 : 1;
  const int a = d % 20;
  // Amounts are scaled from percent to ±512, so 50 percent stores 256; sources keep their value as
  // a number.
  if (a % 2 == 0) e.routing.source[slot][a / 2] = finite(value);
  else e.routing.amount[slot][a / 2] = finite(value) / 100.0 * 512.0;
}

void addMidiMatrixRows(std::vector<ParamRow>& t) {
  // Each destination gets a source list and then an amount, so offset b / 2 is the destination and
  // b % 2 picks the row.
  for (int i = 0; i < midimatrix::kDestinationCount; ++i) {
    std::string dest = midimatrix::kDestinationNames[i].data();
    ParamRow source;
    source.name = dest + " Source";
    source.kind = Kind::enumeration;
    source.maximum = midimatrix::kSourceCount - 1;
    // Destination 51 alone defaults to source 1, together with the amount below.
    source.defaultValue = i == 51 ? 1 : 0;
    for (int s = 0; s < midimatrix::kSourceCount; ++s) source.texts.emplace_back(s, midimatrix::kSourceNames[s].data());
    t.push_back(source);
    ParamRow amount = real(dest + " Amt", -100, 100, 0, 0.1, 1, "%");
    if (i == 51) amount.defaultValue = 16.666666666666664; // the stored default, one sixth of the range
    t.push_back(amount);
  }
}

void applyMidiMatrix(ControlEngine& e, int index, double value) {
  const int b = index - param::kMidiMatrixBase;
  if (b < 0 || b >= 2 * param::kMidiMatrixDestinations) return;
  if (b % 2 == 0) e.midiMatrix.setSource(b / 2, toInt(value));
  else e.midiMatrix.setAmount(b / 2, finite(value));
}

void addMasterRows(std::vector<ParamRow>& t) {
  // Attack and release start at 0.005 seconds, which is also their minimum.
  t.push_back(boolean("Master Envelope Power", true));
  t.push_back(seconds("Master Attack", 0.005, 0.005));
  t.push_back(seconds("Master Decay", 0, 0));
  t.push_back(percent("Master Sustain", 100));
  t.push_back(seconds("Master Release", 0.005, 0.005));
  t.push_back(percent("Master Amount", 100));
  t.push_back(percent("Master Amplitude", 100));
}

void addPerformanceRows(std::vector<ParamRow>& t) {
  t.push_back(integer("Master Transpose", -24, 24, 0, "Semi"));
  // Only value 1, "P", puts the engine in poly; applyNoteMode treats any other value as mono.
  t.push_back(enumeration("Note Mode", 0, {"M", "P"}));
  t.push_back(enumeration("Glide Mode", 0, {"Off", "HldK", "HldV", "AlwC", "AlwV"}));
  t.push_back(real("Glide Time", 0, 2, 0.2, 0.001, 2, "S"));
  t.push_back(boolean("Record", false));
}

bool applyGeneral(ControlEngine& e, int index, double value, double normalized) {
  value = finite(value);
  // The master settings go to the audio-rate master envelope and the three voice envelopes.
  auto master = [&e](auto write) {
    // The same write goes to the master envelope and to each voice envelope, so they stay equal.
    write(e.master.envelope);
    for (auto& v : e.voiceEnvelopes) write(v);
  };
  switch (index) {
  case param::kOsc1PulseWidth: e.pulseWidth = value / 100.0; return true;
  case param::kOsc3RoutingPower: e.routingPower = toInt(value); return true;
  case param::kOsc3Routing: e.routingMode = toInt(value); return true;
  case param::kMasterEnvelopePower: master([&](EnvelopeGenerator& g) { g.power = value != 0.0; }); return true;
  case param::kMasterAttack: master([&](EnvelopeGenerator& g) { g.attack = value; }); return true;
  case param::kMasterDecay: master([&](EnvelopeGenerator& g) { g.decay = value; }); return true;
  case param::kMasterSustain: master([&](EnvelopeGenerator& g) { g.sustain = value / 100.0; }); return true;
  case param::kMasterRelease: master([&](EnvelopeGenerator& g) { g.release = value; }); return true;
  case param::kMasterAmount:
    master([&](EnvelopeGenerator& g) { g.amount = std::clamp(finite(normalized), 0.0, 1.0); });
    return true;
  case param::kMasterTranspose: e.transpose = toInt(value); return true;
  // Mode and time are clamped to the row ranges: five glide modes, and 0 to 2 seconds.
  case param::kGlideMode: e.glide.mode = std::clamp(toInt(value), 0, 4); return true;
  case param::kGlideTime: e.glideTime = std::clamp(value, 0.0, 2.0); return true;
  case param::kLiveMode: e.liveMode = toInt(value) != 0 ? 1 : 0; return true;
  default: return false;
  }
}

bool applyNoteMode(ControlEngine& e, double value) {
  // Any value other than 1 counts as mono. An unchanged mode returns false, so the plug-in does
  // nothing further.
  const int mode = toInt(value) == 1 ? 1 : 0;
  if (mode == e.noteMode) return false;
  e.setNoteMode(mode);
  return true;
}

void addEditorStateRows(std::vector<ParamRow>& t, bool liveMode) {
  // Every row but the last is editor-only and cannot be automated.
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

double applyMidiOn(ControlEngine& e, double value) {
  // Switching on only reflects whether a note is held: 1 while one sounds, otherwise 0.
  if (value != 0.0) return e.noteHeld ? 1.0 : 0.0;
  // Switching off while a note is held stops everything through panic.
  if (e.noteHeld) e.panic();
  return 0.0;
}

void applyDisplay(ControlEngine& e, IPlugBase& plug, int index) {
  // Neither selector edits anything itself; only the indexes after kLfoDisplay, up to
  // kEnvRetrigDisplay, act.
  if (index <= param::kLfoDisplay || index > param::kEnvRetrigDisplay) return;
  const IParam* display = plug.getParam(index);
  if (!display) return;
  auto selected = [&plug](int selector) {
    const IParam* p = plug.getParam(selector);
    // A missing selector counts as 1, and any value is held to 1..4, so lfos[lfo - 1] and the base
    // indexes stay in range.
    return std::clamp(p ? p->intValue() : 1, 1, 4);
  };
  const int env = selected(param::kEnvelopeDisplay);
  const int lfo = selected(param::kLfoDisplay);

  int target = -1;
  bool onOff = false, notify = false;
  switch (index) {
  // On/off displays copy the normalised value; the others copy the plain value clamped to the
  // target's range.
  case param::kEnvPowerDisplay: target = param::envelopeBase(env) + param::kEnvPower; onOff = true; break;
  case param::kEnvExpDisplay: target = param::envelopeBase(env) + param::kEnvExpMode; onOff = true; break;
  case param::kEnvRelDisplay: target = param::envelopeBase(env) + param::kEnvRelMode; onOff = true; break;
  case param::kLfoPowerDisplay: target = param::lfoBase(lfo) + param::kLfoPower; onOff = notify = true; break;
  case param::kLfoFreqDisplay: target = param::lfoBase(lfo) + param::kLfoRate; notify = true; break;
  case param::kLfoAmountDisplay: target = param::lfoBase(lfo) + param::kLfoAmount; notify = true; break;
  case param::kLfoWaveDisplay: target = param::lfoBase(lfo) + param::kLfoWaveform; notify = true; break;
  case param::kLfoPosDisplay: target = param::lfoBase(lfo) + param::kLfoPos; break;
  // The sync and retrigger displays, despite their "Env" names, edit the selected LFO.
  case param::kEnvSyncDisplay: target = param::lfoBase(lfo) + param::kLfoSyncActive; onOff = true; break;
  case param::kEnvRetrigDisplay: target = param::lfoBase(lfo) + param::kLfoNoteRetrigger; onOff = true; break;
  default: return;
  }
  IParam* unit = plug.getParam(target);
  if (!unit) return;
  if (onOff) unit->setNormalized(display->getNormalized());
  else unit->set(std::clamp(display->value(), unit->minimum(), unit->maximum()));

  // Taken before the edit is applied, to tell whether the sync state changed.
  const bool syncBefore = e.lfos[lfo - 1].syncActive != 0;
  // Targets below the LFO base are envelope parameters.
  if (target < param::kLfoBase) applyEnvelope(e, target, unit->value());
  else applyLfoToEngine(e, target, unit->value());
  if (index == param::kEnvSyncDisplay) {
    const bool synced = e.lfos[lfo - 1].syncActive != 0;
    // An unchanged sync state needs no re-declaration and no notification.
    if (synced == syncBefore) return;
    // The display rate takes the form of the new sync state, and the LFO's own sync handler
    // re-declares its rate parameter.
    IParam* displayRate = plug.getParam(param::kLfoFreqDisplay);
    if (displayRate && (displayRate->displayTextCount() == 12) != synced) declareLfoFreqDisplay(*displayRate, synced);
    plug.notifyParamChange(target);
    return;
  }
  // LFO power, rate, amount and waveform are notified; the envelope targets and LFO Pos are not.
  if (notify) plug.notifyParamChange(target);
}

} // namespace paramgroups
