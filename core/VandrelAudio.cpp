// The audio read-out: the hardware's audio resampled to the host rate under the engine's master
// gain for the block, and filtered into effect pair B.
#include "common/Rates.h"
#include "core/Vandrel.h"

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

void Vandrel::lowPass(int count) {
  outputFilter_.process(count, pairA_[0].data(), pairB_[0].data());
  std::copy_n(pairB_[0].begin(), count, pairB_[1].begin());
}
