/*
 * Walks each oscillator's slots and rejects any non-finite or negative entry, a first or second
 * slot below the first-stage floor, or a non-falling step above it.
 */
#include "common/TuningData.h"

#include <cmath>

bool isTuning(const TuningData& tuning) {
  for (const auto& entries : tuning.table) {
    for (double f : entries)
      if (!std::isfinite(f) || f < 0.0) return false;
    if (entries[0] < TuningData::kFirstStageLowestHz || entries[1] < TuningData::kFirstStageLowestHz) return false;
    for (int j = 1; j < TuningData::kSlots && entries[j] >= TuningData::kFirstStageLowestHz; ++j)
      if (entries[j] >= entries[j - 1]) return false;
  }
  return true;
}
