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
  for (int i = 0; i < count; ++i) {
    const double gain = engine_.master.next() * 2.0;
    const double sample =
        aligner_.crossfadeRunning() ? aligner_.nextCrossfadeValue() : kernel_.interpolate(ring, length, read);
    pairA_[0][i] = sample * gain;
    read += advance;
    if (read >= length) read = std::max(0.0, read - length);
  }
}

void Vandrel::lowPass(int count) {
  outputFilter_.process(count, pairA_[0].data(), pairB_[0].data());
  std::copy_n(pairB_[0].begin(), count, pairB_[1].begin());
}
