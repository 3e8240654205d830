#include "engine/Glide.h"

#include <algorithm>
#include <cmath>

void Glide::start(int i, int note, bool legato) {
  if (i < 0 || i > 2) return;
  const double step = lastNote[i] < 0 ? 0.0 : double(note - lastNote[i]);
  // A glide under way continues from where it is; a finished one, or one that has not run a
  // sample yet, starts afresh.
  const bool underWay = counter[i] > 0 && counter[i] < length[i];
  offset[i] = underWay ? offset[i] + step : step;
  counter[i] = 0;
  lastNote[i] = note;

  const bool constantTime = mode == kHoldConstantTime || mode == kAlwaysConstantTime;
  const bool holdMode = mode == kHoldConstantTime || mode == kHoldConstantRate;
  const double samples = std::max(0.0, time) * kControlRate;
  double len = 0.0;
  if (mode != kOff && (legato || !holdMode)) {
    len = constantTime ? samples : std::fabs(offset[i]) * samples / 12.0;
  }
  length[i] = int32_t(std::min(len, 1.0e9));
  if (length[i] == 0 || samples <= 0.0) {
    increment[i] = 0.0; // nothing runs; the division would be by zero for time 0
  } else if (constantTime) {
    increment[i] = -offset[i] / samples;
  } else {
    increment[i] = -12.0 * (offset[i] > 0.0 ? 1.0 : offset[i] < 0.0 ? -1.0 : 0.0) / samples;
  }
}

void Glide::run(int i, int n) {
  if (i < 0 || i > 2) return;
  n = std::clamp(n, 0, kMaxRun);
  auto& out = output[i];
  if (mode == kOff || counter[i] >= length[i]) {
    std::fill_n(out.begin(), n, 0.0);
    return;
  }
  for (int k = 0; k < n; ++k) {
    if (counter[i] < length[i]) {
      out[k] = offset[i];
      offset[i] += increment[i];
      ++counter[i];
    } else {
      out[k] = 0.0;
    }
  }
}
