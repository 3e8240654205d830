#include "engine/EnvelopeGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t EnvelopeGenerator::samplesFor(double seconds) const {
  const double samples = seconds * rate;
  // Times are 0 to 10 s; anything else (or a broken value) is held to a sane stage length.
  if (!(samples > 0.0)) return 0;
  return int32_t(std::min(samples, 1.0e9));
}

namespace {

typedef double LevelPair __attribute__((vector_size(16)));

// out[0..n) = level, eight samples a step in four two-sample stores (the compiler keeps a plain
// fill to one store a sample).
void fillLevel(double* out, int n, double level) {
  const LevelPair pair = {level, level};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::memcpy(out + i, &pair, sizeof pair);
    std::memcpy(out + i + 2, &pair, sizeof pair);
    std::memcpy(out + i + 4, &pair, sizeof pair);
    std::memcpy(out + i + 6, &pair, sizeof pair);
  }
  for (; i < n; ++i) out[i] = level;
}

} // namespace

void EnvelopeGenerator::process(int count) {
  count = std::clamp(count, 0, kMaxRun);
  if (!power) {
    std::fill_n(output.begin(), count, 0.0);
    return;
  }
  // Stage by stage: a ramp runs with its level and counter in locals until the sample that ends
  // it, whose value is the level after the change of stage.
  double* out = output.data();
  int n = 0;
  while (n < count) {
    switch (stage) {
    case kAttack:
    case kDecay:
    case kRelease: {
      const bool release = stage == kRelease;
      const double step = increment;
      const int32_t length = stageLength;
      double at = level;
      int32_t c = counter;
      bool ends = false;
      while (n < count) {
        ++c;
        at += step;
        if (release ? at <= 0.0 : c >= length) {
          ends = true;
          break;
        }
        out[n++] = at;
      }
      level = at;
      counter = c;
      if (ends) {
        setStage(release ? int(kFinished) : stage + 1);
        out[n++] = level;
      }
      break;
    }
    case kSustain:
      fillLevel(out + n, count - n, level);
      counter += count - n;
      n = count;
      break;
    default:
      // Zero bits are 0.0: the library's block fill writes them faster than a loop of stores.
      std::memset(out + n, 0, sizeof(double) * size_t(count - n));
      counter += count - n;
      n = count;
      break;
    }
  }
  if (exponential) {
    for (int i = 0; i < count; ++i)
      if (output[i] != 0.0) output[i] = std::exp(5.0 * output[i] - 5.0);
  }
}

void EnvelopeGenerator::setStage(int s) {
  switch (s) {
  case kAttack:
    setSlope(kAttack);
    if (level != 0.0) {
      counter = int32_t(stageLength * std::clamp(level, -1.0, 1.0));
    } else {
      counter = 0;
      level = 0.0;
    }
    break;
  case kDecay:
    level = 1.0;
    counter = 0;
    setSlope(kDecay);
    break;
  case kSustain:
    setSlope(kSustain);
    break;
  case kRelease:
    enterRelease();
    return;
  default:
    break;
  }
  stage = s;
}

void EnvelopeGenerator::enterRelease() {
  counter = 0;
  stage = kRelease;
  setSlope(kRelease);
}

void EnvelopeGenerator::noteOff() {
  if (releaseOnNoteOff) enterRelease();
}

void EnvelopeGenerator::refreshStage(int s) {
  if (stage == s) setSlope(s);
}

// A stage's length and increment (and the level it holds) from the effective times and levels.
void EnvelopeGenerator::setSlope(int s) {
  switch (s) {
  case kAttack:
    stageLength = samplesFor(effectiveAttack);
    increment = stageLength > 0 ? 1.0 / stageLength : 0.0;
    break;
  case kDecay:
    stageLength = samplesFor(effectiveDecay);
    increment = stageLength > 0 ? (effectiveSustain - 1.0) / stageLength : 0.0;
    break;
  case kSustain:
    level = effectiveSustain;
    increment = 0.0;
    break;
  case kRelease:
    stageLength = samplesFor(effectiveRelease);
    if (stageLength > 0) {
      increment = -1.0 / stageLength;
    } else {
      increment = 0.0;
      level = 0.0;
    }
    break;
  default:
    break;
  }
}

namespace {

// Times live on the knob's normalised scale: 0 to 10 s with shape 3.
double modulatedTime(double seconds, double offset) {
  // Without modulation the knob's time holds exactly (the cube-root round trip would lose a sample).
  if (offset == 0.0) return std::clamp(seconds, 0.0, 10.0);
  const double c = std::clamp(std::cbrt(seconds / 10.0) + offset, 0.0, 1.0);
  return 10.0 * c * c * c;
}

} // namespace

void EnvelopeGenerator::applyMatrix(double attackOffset, double decayOffset, double sustainOffset,
                                    double releaseOffset, double amountOffset) {
  effectiveAttack = modulatedTime(attack, attackOffset);
  refreshStage(kAttack);
  effectiveDecay = modulatedTime(decay, decayOffset);
  refreshStage(kDecay);
  effectiveSustain = std::clamp(sustain + sustainOffset, 0.0, 1.0);
  refreshStage(kSustain);
  effectiveRelease = modulatedTime(release, releaseOffset);
  refreshStage(kRelease);
  matrixAmount = amountOffset;
}

void EnvelopeGenerator::setPower(bool on) {
  power = on;
  if (!on) output.fill(0.0);
}
