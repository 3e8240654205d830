// The audio read-out: the hardware's audio resampled to the host rate under the engine's master
// gain for the block, filtered, and through the effects that are on.
#include "common/Rates.h"
#include "core/Vandrel.h"
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kHardwareRate = rates::kHardwareRate;
} // namespace

void Vandrel::renderAudio(int count) {
  const double rate = lastSampleRate_ > 0 ? lastSampleRate_ : kHardwareRate;
  engine_.renderMasterGain(count, rate, getParam(param::kMasterAmplitude)->value() / 100.0);
  const int32_t* ring = link_.sampleRing();
  const int32_t length = link_.sampleRingLength();
  const double advance = kHardwareRate / rate * (1.0 + aligner_.readCorrection());
  double& read = aligner_.readPosition;
  double* out = pairA_[0].data();
  // A jump of the read position starts a crossfade before the block; the ring is read after it.
  int i = 0;
  for (; i < count && aligner_.crossfadeRunning(); ++i) {
    out[i] = aligner_.nextCrossfadeValue();
    InterpolationKernel::advance(read, advance, length);
  }
  kernel_.interpolateRun(ring, length, read, advance, count - i, out + i);
  engine_.master.applyGains(count, 2.0, out);
}

void Vandrel::lowPass(int count) { outputFilter_.process(count, pairA_[0].data(), pairB_[0].data()); }

void Vandrel::runEffects(int count, const double* mono, double** outputs) {
  // The mono read-out feeds both channels from one buffer. An effect that is off passes its
  // input through unchanged, so it is left out and the next one reads that input where it lies;
  // each effect that runs writes into the pair its input is not in. The last one writes the host's
  // buffers either way.
  double* a[2] = {pairA_[0].data(), pairA_[1].data()};
  double* b[2] = {pairB_[0].data(), pairB_[1].data()};
  const double* in[2] = {mono, mono};
  double* const* spare = a;
  if (multiFx_->power) {
    multiFx_->process(count, in, spare);
    in[0] = spare[0];
    in[1] = spare[1];
    spare = b;
  }
  if (delay_->power) {
    delay_->process(count, in, spare);
    in[0] = spare[0];
    in[1] = spare[1];
  }
  reverb_->process(count, in, outputs);
}
