#include "link/AudioAligner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {
int64_t steadyClock() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

double wrap(double x, double length) {
  while (x < 0) x += length;
  while (x >= length) x -= length;
  return x;
}
} // namespace

AudioAligner::AudioAligner() : gainDelay(270 + 512, 0.0), clock_(steadyClock) {
  gainWritePos = static_cast<int32_t>(gainReadPos + latency);
}

// The largest of the last 128 blocks: a block that has left them no longer counts.
void AudioAligner::noteBlockSize(double h) {
  blockSizes[blockSizeIndex] = h;
  blockSizeIndex = (blockSizeIndex + 1) % static_cast<int32_t>(blockSizes.size());
  largestBlock = *std::max_element(blockSizes.begin(), blockSizes.end());
}

void AudioAligner::measureBlockTiming() {
  int64_t now = clock_();
  blockIntervals[blockIntervalIndex++] = (now - lastBlockTime) * 1e-7;
  lastBlockTime = now;
  if (blockIntervalIndex < static_cast<int32_t>(blockIntervals.size())) return;
  blockIntervalIndex = 0;
  const double nominal = largestBlock / kHardwareRate;
  double largest = -1.0;
  for (double interval : blockIntervals)
    if (interval < 5.0 * nominal && interval > largest) largest = interval;
  if (largest >= 0.0) {
    jitterFactor = largest / nominal + 0.5;
    largestInterval = largest;
  }
  lastBlockTime = clock_();
}

// The ring's value at a fractional position, linearly between its neighbours.
double AudioAligner::ringValue(const AlignerLinkState& link, double x) const {
  const int32_t length = link.sampleRingLength;
  x = wrap(x, length);
  const int32_t i = static_cast<int32_t>(x) % length;
  const double t = x - std::floor(x);
  return (link.sampleRing[i] * (1.0 - t) + link.sampleRing[(i + 1) % length] * t) / 4294967296.0;
}

// The ramp joins what the output would have played next with what it plays once reading resumes:
// the interpolator lags its read position by two samples, and in the ramp's 64 host samples the
// read position moves 64 x 44100 / host rate ring samples, not 64.
void AudioAligner::startCrossfade(const AlignerLinkState& link, double from, double to) {
  constexpr double kInterpolationLag = 2.0;
  const double a = ringValue(link, from - kInterpolationLag);
  const double b = ringValue(link, to + kCrossfadeLength * kHardwareRate / hostRate - kInterpolationLag);
  for (int i = 0; i < kCrossfadeLength; ++i)
    crossfade[i] = a + (b - a) * (1.0 + std::sin(i * std::numbers::pi / 64.0 - std::numbers::pi / 2.0)) / 2.0;
  crossfadeLeft = kCrossfadeLength;
}

// This block needs h samples; the margin and the target follow the largest recent block, so that
// a host whose block sizes vary does not move them with every block and jump between them.
AlignResult AudioAligner::alignBlock(double h, const AlignerLinkState& link) {
  measureBlockTiming();
  const double hp = std::max(largestBlock, 120.0);
  const double L = link.sampleRingLength;
  const double w = link.position.sampleWriteIndex;
  const double r = *link.sampleReadPosition;
  double available = r < w ? w - r : w + L - r;
  const double margin = std::max(hp * jitterFactor, double{kLinkMargin});
  const double target = wrap(w - hp - 0.75 * margin, L);
  if (std::max(h, 120.0) + 12 > available) {
    startCrossfade(link, r, target);
    *link.sampleReadPosition = target;
    available = 1.5 * hp;
  } else if (available >= 1.5 * margin + hp) {
    startCrossfade(link, r, target);
    *link.sampleReadPosition = target;
    available = hp;
  }
  noteSlack(static_cast<int32_t>(available - hp));

  AlignResult result;
  result.demand = static_cast<int>(margin);
  if (link.frameCount > 0) {
    const int32_t readIndex = link.position.frameReadIndex;
    int32_t queued = ((link.frameWriteIndex - readIndex) % link.frameCount + link.frameCount) % link.frameCount;
    // The link skips to the newest frame.
    if (queued >= margin / kHardwareRate * 2205.0 / 6.0 + 1.0) result.skipFrames = queued - 1;
  }
  return result;
}

void AudioAligner::noteSlack(int32_t v) {
  slackValues[slackIndex++] = v;
  if (slackIndex < static_cast<int32_t>(slackValues.size())) return;
  slackIndex = 0;
  double sum = 0.0;
  for (int32_t s : slackValues) sum += s;
  slackBlockMean = sum / slackValues.size();
  slackBlockMeans[slackBlockIndex] = slackBlockMean;
  slackBlockIndex = (slackBlockIndex + 1) % static_cast<int32_t>(slackBlockMeans.size());
  slackBlockFill = std::min<int32_t>(slackBlockFill + 1, static_cast<int32_t>(slackBlockMeans.size()));
  double total = 0.0;
  for (int i = 0; i < slackBlockFill; ++i) total += slackBlockMeans[i];
  slackMean = total / slackBlockFill;
}

bool AudioAligner::updateLatency(int count) {
  if (fixedLatency) return false;
  const double ratio = hostRate / kHardwareRate;
  double v = std::trunc(ratio * slackMean + count + std::trunc(ratio * 450.0));
  if (std::fabs(v - latency) >= hostRate * 50.0 / kHardwareRate) {
    latency = v;
    return true;
  }
  return false;
}

void AudioAligner::setGainDelay(int l, int count) {
  int32_t capacity = gainCapacity();
  // Gains already written ahead of the read position.
  const int32_t written = ((gainWritePos - static_cast<int32_t>(gainReadPos)) % capacity + capacity) % capacity;
  if (l + count > capacity) {
    std::vector<double> grown(static_cast<size_t>(l) + count + 1, 0.0);
    const int32_t start = static_cast<int32_t>(gainReadPos) % capacity;
    for (int32_t k = 0; k < capacity; ++k) grown[k] = gainDelay[(start + k) % capacity];
    gainDelay.swap(grown);
    gainReadPos -= start;
    capacity = gainCapacity();
  }
  const int32_t read = static_cast<int32_t>(gainReadPos);
  // A longer delay would read slots last written a whole turn ago (or never): they hold the last
  // gain instead, so a held note keeps its level while the latency grows.
  if (l > written) {
    const double last = gainDelay[(read + written - 1 + capacity) % capacity];
    for (int32_t k = written; k < l; ++k) gainDelay[(read + k) % capacity] = last;
  }
  gainWritePos = (read + l) % capacity;
}

void AudioAligner::writeGain(double g) {
  gainDelay[gainWritePos] = g;
  if (++gainWritePos >= gainCapacity()) gainWritePos = 0;
}

double AudioAligner::readGain() {
  double g = gainDelay[static_cast<int32_t>(gainReadPos)];
  gainReadPos += 1.0;
  if (gainReadPos >= gainCapacity()) gainReadPos -= gainCapacity();
  return g;
}
