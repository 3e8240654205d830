#include "link/DriftController.h"

#include "common/Rates.h"

#include <algorithm>
#include <cmath>

namespace {
// The level moves by 44100 samples a second for a correction of 1 (the whole read step): the loop's
// gains follow from that and the natural frequency and damping.
constexpr double kPlantGain = rates::kHardwareRate;
constexpr double kProportional =
    2.0 * DriftController::kDamping * DriftController::kNaturalFrequency / kPlantGain;
constexpr double kIntegral = DriftController::kNaturalFrequency * DriftController::kNaturalFrequency / kPlantGain;
} // namespace

void DriftController::restart(double level) {
  filtered_ = level;
  started_ = true;
}

void DriftController::reset() {
  started_ = false;
  filtered_ = integral_ = correction_ = 0.0;
}

double DriftController::update(double level, double target, double seconds) {
  if (!std::isfinite(level) || !std::isfinite(target) || !(seconds > 0.0)) return correction_;
  if (!started_) restart(level);
  filtered_ += (level - filtered_) * seconds / (kSmoothingSeconds + seconds);
  const double error = filtered_ - target;
  integral_ = std::clamp(integral_ + kIntegral * error * seconds, -kLimit, kLimit);
  const double wanted = std::clamp(kProportional * error + integral_, -kLimit, kLimit);
  const double slew = kSlewPerSecond * seconds;
  correction_ += std::clamp(wanted - correction_, -slew, slew);
  return correction_;
}
