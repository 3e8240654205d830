#include "emu/BlepOscillator.h"

#include <algorithm>

namespace emu {

void BlepOscillator::setShape(Shape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  if (shape == Shape::Table) tablePhase_ = 0;
}

void BlepOscillator::setPulse(double duty, bool collapsed) {
  duty = std::clamp(duty, 0.01, 0.99);
  if (duty == duty_ && collapsed == collapsed_) return;
  const double before = shape_ == Shape::Square ? value(phase_) : 0.0;
  duty_ = duty;
  collapsed_ = collapsed;
  if (shape_ == Shape::Square) pendingStep_ += value(phase_) - before;
}

void BlepOscillator::setTable(const uint8_t* bytes128) {
  for (int i = 0; i < 128; ++i) table_[i] = (static_cast<float>(bytes128[i]) - 127.0f) / 127.0f;
}

double BlepOscillator::value(double p) const {
  switch (shape_) {
    case Shape::Saw: return 2.0 * p - 1.0;
    case Shape::Square:
      // AC-coupled like the unit's output stage: the pulse is centred whatever its width.
      if (collapsed_) return 0.0;
      return (p < duty_ ? 1.0 : -1.0) - (2.0 * duty_ - 1.0);
    case Shape::Triangle: return p < 0.5 ? -1.0 + 4.0 * p : 3.0 - 4.0 * p;
    default: return 0.0;
  }
}

double BlepOscillator::slope(double p, double dt) const {
  if (shape_ != Shape::Triangle) return 0.0;
  return p < 0.5 ? 4.0 * dt : -4.0 * dt;
}

// A step of `height` at fraction `at` of the interval between the previous sample and this one.
void BlepOscillator::addStep(double height, double at) {
  const double tau = 1.0 - at;
  held_ += 0.5 * height * tau * tau;
  current_ -= 0.5 * height * at * at;
}

// A change of slope (per sample) at fraction `at` of the interval.
void BlepOscillator::addKink(double slopeChange, double at) {
  const double tau = 1.0 - at;
  held_ += slopeChange * tau * tau * tau / 6.0;
  current_ += slopeChange * at * at * at / 6.0;
}

// Moves the phase across [from, to) of the interval, correcting each edge it passes.
void BlepOscillator::run(double from, double to, double dt) {
  if (dt <= 0.0) return;
  double x = from;
  for (;;) {
    double target = 1.0;
    if (shape_ == Shape::Square && !collapsed_ && phase_ < duty_) target = duty_;
    if (shape_ == Shape::Triangle && phase_ < 0.5) target = 0.5;
    const double needed = (target - phase_) / dt;
    if (x + needed >= to) {
      phase_ += dt * (to - x);
      return;
    }
    x += needed;
    const double at = x;
    switch (shape_) {
      case Shape::Saw: addStep(-2.0, at); break;
      case Shape::Square:
        if (!collapsed_) addStep(target < 1.0 ? -2.0 : 2.0, at);
        break;
      case Shape::Triangle: addKink(target < 1.0 ? -8.0 * dt : 8.0 * dt, at); break;
      default: break;
    }
    if (target >= 1.0) {
      phase_ = 0.0;
      wrapFraction_ = at;
    } else {
      phase_ = target;
    }
  }
}

double BlepOscillator::nextTableSample() {
  // 22050 table steps per second: the phase moves on every second output sample.
  tableStepDue_ = !tableStepDue_;
  if (tableStepDue_) {
    const uint32_t before = tablePhase_;
    tablePhase_ = (tablePhase_ + tableIncrement_) & 0xFFFFFF;
    if (tablePhase_ < before) wrapFraction_ = 0.5;
  }
  // The step reads between the two bytes around the phase, weighted by its 17 fractional bits.
  // Taking the lower byte alone would play the byte staircase, whose hold images fold back from
  // far above the step rate as inharmonic lines next to the partials.
  const uint32_t index = tablePhase_ >> 17;
  const double fraction = (tablePhase_ & 0x1FFFF) * (1.0 / 131072.0);
  const double lower = table_[index];
  return lower + fraction * (table_[(index + 1) & 127] - lower);
}

double BlepOscillator::nextNoise() {
  noise_ ^= noise_ << 13;
  noise_ ^= noise_ >> 17;
  noise_ ^= noise_ << 5;
  return static_cast<double>(noise_) * (2.0 / 4294967296.0) - 1.0;
}

double BlepOscillator::next(double dt, double syncFraction) {
  wrapFraction_ = -1.0;
  current_ = 0.0;
  if (pendingStep_ != 0.0) {
    addStep(pendingStep_, 0.0);
    pendingStep_ = 0.0;
  }
  double fresh = 0.0;
  switch (shape_) {
    case Shape::Table:
      if (syncFraction >= 0.0) tablePhase_ = 0;
      fresh = nextTableSample();
      break;
    case Shape::Noise: fresh = nextNoise(); break;
    case Shape::Silent: break;
    default: {
      dt = std::clamp(dt, 0.0, 0.49);
      if (syncFraction >= 0.0 && syncFraction < 1.0) {
        run(0.0, syncFraction, dt);
        addStep(value(0.0) - value(phase_), syncFraction);
        addKink(slope(0.0, dt) - slope(phase_, dt), syncFraction);
        phase_ = 0.0;
        run(syncFraction, 1.0, dt);
      } else {
        run(0.0, 1.0, dt);
      }
      fresh = value(phase_);
      break;
    }
  }
  const double out = held_;
  held_ = fresh + current_;
  return out;
}

}  // namespace emu
