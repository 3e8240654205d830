/*
 * Source changes are posted into a 128-event ring per destination. fillRow drains the ring into a
 * row of control-sample values, holding each value until the next event's place. shiftEvents
 * rebases the events still pending onto the next block. setSource clears the ring and resets the
 * current value.
 */
#include "engine/MidiMatrix.h"

#include <algorithm>
#include <cmath>

void MidiMatrix::postEvent(int source, int position, int hardwarePosition, double value) {
  if (source == kNone || !std::isfinite(value)) return;
  for (int d = 0; d < kDestinationCount; ++d) {
    Entry& e = entries_[d];
    if (e.source != source) continue;
    // "Amp" is read at the host rate by the audio read-out, in hardware samples.
    e.events[e.writeIndex] = {d == kAmp ? hardwarePosition : position, value};
    e.writeIndex = (e.writeIndex + 1) % kEventCapacity;
    // Once the ring is full, the count stays at 128, so writeIndex minus count still finds the
    // oldest event kept.
    e.count = std::min(e.count + 1, kEventCapacity); // beyond 128 the oldest is overwritten
  }
}

const double* MidiMatrix::fillRow(int d, int start, int n, bool lastRun) {
  Entry& e = entries_[d];
  n = std::clamp(n, 0, kRowLength);
  double* row = e.valueRow.data();
  if (e.source == kNone) {
    // An unfed destination's row stays 0 from one run to the next.
    if (e.zeroLength < n) {
      std::fill(row + e.zeroLength, row + n, 0.0);
      e.zeroLength = n;
    }
    e.count = 0;
    return row;
  }
  e.zeroLength = 0;
  int filled = 0;
  // This is the oldest pending event. For example, writeIndex 3 and count 5 give (3 - 5 + 128) %
  // 128 = 126.
  int first = (e.writeIndex - e.count + kEventCapacity) % kEventCapacity;
  while (e.count > 0) {
    const Event& ev = e.events[first];
    const int at = ev.position - start;
    if (at >= n && !lastRun) break;
    // An event placed before `filled`, or at a negative position, fills nothing and only changes
    // the current value. For example, start 10, n 8 and position 13 give at = 3: samples 0-2 keep
    // the old value.
    const int until = std::clamp(at, filled, n);
    std::fill(row + filled, row + until, e.amount * e.currentValue);
    filled = until;
    e.currentValue = ev.value;
    first = (first + 1) % kEventCapacity;
    --e.count;
  }
  std::fill(row + filled, row + n, e.amount * e.currentValue);
  return row;
}

void MidiMatrix::shiftEvents(int d, int by) {
  Entry& e = entries_[d];
  // Starting from the newest event, this walks back over exactly the `count` events still pending.
  for (int k = 0; k < e.count; ++k) e.events[(e.writeIndex - 1 - k + kEventCapacity) % kEventCapacity].position -= by;
}

void MidiMatrix::setSource(int d, int source) {
  if (d < 0 || d >= kDestinationCount) return;
  Entry& e = entries_[d];
  // Any source is forced into 0..123, and 0 is kNone, which leaves the destination unfed.
  e.source = std::clamp(source, 0, kSourceCount - 1);
  e.currentValue = 0.0;
  e.count = 0;
}

void MidiMatrix::setAmount(int d, double percent) {
  if (d < 0 || d >= kDestinationCount) return;
  // For example, 50 percent gives 0.5, and a non-finite percent gives 0.
  entries_[d].amount = std::isfinite(percent) ? percent / 100.0 : 0.0;
}
