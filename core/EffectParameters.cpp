/*
 * Declares the rows of the Multi FX, Delay and Reverb groups, and turns a change to one of their
 * parameters into calls on the matching effect object. Rows are appended in the order of indices
 * 35 to 53. applyEffectParameter reads the current value through the plug-in and switches on the
 * index. Enumerations are truncated to an int first. Percent mixes are scaled to a fraction.
 */
#include "core/EffectParameters.h"

#include "common/ParamIndex.h"
#include "core/ParamRows.h"
#include "core/ParameterGroups.h"
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"
#include "kit/IPlugBase.h"

#include <cmath>

namespace {

// A missing parameter reads as 0. For an enumeration, that selects the first entry.
double valueOf(const IPlugBase& plug, int index) {
  const IParam* p = plug.getParam(index);
  return p ? p->value() : 0.0;
}

// Enumerated values are truncated; anything that is not a number counts as the first entry.
int truncated(double value) { return std::isfinite(value) && std::abs(value) < 1e9 ? int(value) : 0; }

} // namespace

// Appends 19 rows in the same order as param::kMultiFxPower through param::kReverbMix. Reordering
// them would no longer match those indices.
void paramgroups::addEffectRows(std::vector<ParamRow>& t) {
  using namespace paramrows;
  t.push_back(boolean("Multi FX Power", false));
  t.push_back(enumeration("Multi FX Type", 0, {"Flanger", "Phasor", "Chorus 4", "Chorus 8"}));
  t.push_back(percent("Multi FX Depth", 50));
  t.push_back(real("Multi FX Rate", 0, 10, 0.5, 0.001, 3, "Hz"));
  t.push_back(real("Multi FX Feedback", 0, 80, 0, 0.01, 1, "%"));
  t.push_back(percent("Multi FX Mix", 50));

  t.push_back(boolean("Delay Power", false));
  t.push_back(enumeration("Delay Type", 0, {"Mono", "Stereo", "Ping Pong"}));
  t.push_back(tempoDivisions("Delay Length", 5));
  t.push_back(percent("Delay Feedback", 50));
  t.push_back(enumeration("Delay Filter Type", 0, {"LP", "HP", "BP"}));
  t.push_back(real("Delay Filter Cutoff", 20, 20000, 4000, 0.01, 3, "Hz"));
  t.push_back(percent("Delay Mix", 50));

  t.push_back(boolean("Reverb Power", false));
  t.push_back(percent("Reverb Size", 75));
  t.push_back(percent("Reverb Feedback", 50));
  t.push_back(enumeration("Reverb Filter Type", 0, {"LP", "HP", "BP"}));
  t.push_back(real("Reverb Filter Cutoff", 20, 20000, 4000, 0.01, 2, "Hz"));
  t.push_back(percent("Reverb Mix", 50));
}

bool applyEffectParameter(int index, const IPlugBase& plug, MultiFx& multiFx, DelayFx& delay, ReverbFx& reverb) {
  // Indices 35 to 53 are exactly the cases of the switch below. Anything outside that range is
  // left to the other handlers.
  if (index < param::kMultiFxPower || index > param::kReverbMix) return false;
  const double value = valueOf(plug, index);
  switch (index) {
  // Any nonzero value switches an effect on, including fractions and negative values.
  case param::kMultiFxPower: multiFx.power = value != 0.0; break;
  case param::kMultiFxType: multiFx.setType(truncated(value)); break;
  case param::kMultiFxDepth: multiFx.setDepth(value); break;
  case param::kMultiFxRate: multiFx.setRate(value); break;
  case param::kMultiFxFeedback: multiFx.setFeedback(value); break;
  // The mix row is in percent, so 50 becomes a mix of 0.5.
  case param::kMultiFxMix: multiFx.mix = value / 100.0; break;

  case param::kDelayPower: delay.power = value != 0.0; break;
  // A type change recomputes the times and feedback from the stored Delay Length and Feedback
  // parameters. The type is set first, then the length, then updateTimes, then the feedback.
  case param::kDelayType:
    // The right line's time and feedback depend on the type.
    delay.setType(truncated(value));
    delay.setLengthIndex(truncated(valueOf(plug, param::kDelayLength)));
    delay.updateTimes();
    delay.setFeedback(valueOf(plug, param::kDelayFeedback));
    break;
  // A new length index takes effect only once updateTimes recomputes the times.
  case param::kDelayLength:
    delay.setLengthIndex(truncated(value));
    delay.updateTimes();
    break;
  case param::kDelayFeedback: delay.setFeedback(value); break;
  case param::kDelayFilterType: delay.setFilterType(truncated(value)); break;
  case param::kDelayFilterCutoff: delay.setCutoff(value); break;
  case param::kDelayMix: delay.mix = value / 100.0; break;

  case param::kReverbPower: reverb.power = value != 0.0; break;
  case param::kReverbSize: reverb.setSize(value); break;
  case param::kReverbFeedback: reverb.setFeedback(value); break;
  case param::kReverbFilterType: reverb.setFilterType(truncated(value)); break;
  case param::kReverbFilterCutoff: reverb.setCutoff(value); break;
  case param::kReverbMix: reverb.mix = value / 100.0; break;
  }
  return true;
}
