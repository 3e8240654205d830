#include "link/AudioAligner.h"

#include "common/Rates.h"
#include "link/InterpolationKernel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

namespace {
int64_t steadyClock() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

// Below a sample the round trip has not moved: it is worked out exactly, to rounding errors.
constexpr double kTolerance = 1.0;

double wrap(double x, double length) {
  while (x < 0) x += length;
  while (x >= length) x -= length;
  return x;
}
} // namespace

AudioAligner::AudioAligner() : clock_(steadyClock) {}

// The largest of the last 128 blocks: a block that has left them no longer counts.
void AudioAligner::noteBlockSize(double h) {
  blockSizes[blockSizeIndex] = h;
  blockSizeIndex = (blockSizeIndex + 1) % static_cast<int32_t>(blockSizes.size());
  largestBlock = *std::max_element(blockSizes.begin(), blockSizes.end());
}

namespace {
// How late a block comes in the host's rhythm: the fourth largest excess over the nominal block of
// `count` intervals (intervals of 5 blocks or more are pauses, not rhythm), in hardware samples.
double lateness(const double* intervals, int count, double nominal, double rate) {
  std::array<double, 4> largest;
  largest.fill(nominal);
  for (int i = 0; i < count; ++i) {
    const double interval = intervals[i];
    if (!(interval < 5.0 * nominal) || interval <= largest.back()) continue;
    largest.back() = interval;
    std::sort(largest.begin(), largest.end(), std::greater<>());
  }
  return (largest.back() - nominal) * rate;
}
} // namespace

// Returns the clock's reading at the block's start.
int64_t AudioAligner::measureBlockTiming() {
  const int64_t now = clock_();
  blockIntervals[blockIntervalIndex++] = (now - lastBlockTime) * 1e-7;
  lastBlockTime = now;
  const double nominal = largestBlock / kHardwareRate;
  // A first look at the host's rhythm soon after the start, before the first whole count.
  if (!latenessMeasured && blockIntervalIndex == kFirstLatenessBlocks) {
    noteLateness(lateness(blockIntervals.data(), kFirstLatenessBlocks, nominal, kHardwareRate));
    latenessMeasured = true;
  }
  if (blockIntervalIndex < static_cast<int32_t>(blockIntervals.size())) return now;
  blockIntervalIndex = 0;
  double largest = -1.0;
  for (double interval : blockIntervals)
    if (interval < 5.0 * nominal && interval > largest) largest = interval;
  if (largest >= 0.0) {
    jitterFactor = largest / nominal + 0.5;
    largestInterval = largest;
  }
  noteLateness(lateness(blockIntervals.data(), static_cast<int>(blockIntervals.size()), nominal, kHardwareRate));
  lastBlockTime = clock_();
  return now;
}

// The largest of the last few counts: a host whose blocks come later now is followed at once, one
// whose blocks come in time again only once they have for a while.
void AudioAligner::noteLateness(double counted) {
  recentLateness[recentLatenessIndex] = counted;
  recentLatenessIndex = (recentLatenessIndex + 1) % static_cast<int32_t>(recentLateness.size());
  hostLateness = *std::max_element(recentLateness.begin(), recentLateness.end());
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

// The targets follow the largest recent block (rounded up to whole packets, so that a host whose
// blocks vary a little keeps them) and how late the host's blocks come.
void AudioAligner::updateTargets() {
  const double block = kPacket * std::ceil(std::max(largestBlock, double{kPacket}) / kPacket - 1e-9);
  // The read needs the block and 12 samples at its start; the packets arrive one at a time, and
  // the link thread may take one late.
  audioTarget = block + 12.0 + kPacket + kLinkLateness;
  // The frames queued at a block's start (the block then adds its own) last until the next block
  // comes, however late it is, and the frame that goes out meanwhile. A block a few samples late
  // is within the read's 12-sample guard.
  frameTarget = 2 + static_cast<int32_t>(std::ceil(std::max(0.0, hostLateness - 12.0) / kPacket));
  if (!smooth) {
    audioTarget += kJumpRoom / 2;
    frameTarget += static_cast<int32_t>(kJumpRoom / 2 / kPacket);
  }
  const double fixed = kPacket * frameTarget + kUnitDelay + kInterpolationLag;
  // A fixed latency from the settings is the round trip the aligner places, when it leaves room.
  if (fixedLatency) {
    const double wanted = (latency - OutputFilter::kGroupDelay) * kHardwareRate / hostRate - eventDelay - fixed;
    audioTarget = std::max(audioTarget, wanted);
  }
  roundTripTarget = audioTarget + fixed;
}

// A stall of the host's thread (a block later than the last one's length) or of the link's (no
// packet for one and a half packets) says nothing of the drift: the loop waits it out and the
// level's mean over the next tenth of a second. The link takes the packets it missed in a burst
// and so the round trip stands, but its audio and its frames are shared out anew: a level left
// more than half a packet from its target is placed again at once, not steered for seconds at the
// loop's limit. Returns whether the stall left the level so.
bool AudioAligner::watchStalls(double h, double sinceLastPacket, double level) {
  const double interval = blockIntervals[(blockIntervalIndex + blockIntervals.size() - 1) % blockIntervals.size()];
  const bool stalled = interval > stall_.previousBlock / kHardwareRate + kStallTolerance || sinceLastPacket > 1.5 * kPacket;
  stall_.previousBlock = h;
  if (stalled) {
    stall_ = {true, h, 0.0, 0.0};
    return false;
  }
  if (!stall_.active) return false;
  stall_.levelSum += level * h;
  stall_.seconds += h / kHardwareRate;
  if (stall_.seconds < kStallSettleSeconds) return false;
  stall_.active = false;
  return smooth && std::fabs(stall_.levelSum / (stall_.seconds * kHardwareRate) - audioTarget) > kPacket / 2.0;
}

AlignResult AudioAligner::alignBlock(double h, const AlignerLinkState& link) {
  const int64_t now = measureBlockTiming();
  updateTargets();
  const double hp = std::max(largestBlock, double{kPacket});
  const double L = link.sampleRingLength;
  const double w = link.position.sampleWriteIndex;
  const double r = readPosition;
  const double available = r < w ? w - r : w + L - r;
  noteSlack(static_cast<int32_t>(available - hp));

  AlignResult result;
  // The sample ring holds the buffered audio and what arrives while a block comes late.
  result.demand = static_cast<int>(std::max({hp * jitterFactor, double{kLinkMargin},
                                             audioTarget + std::max(0.0, hostLateness) + 2 * kPacket}));
  if (!link.streaming || link.frameCount <= 0 || L <= 0) {
    placed_ = false;
    return result;
  }

  const int32_t count = link.frameCount;
  const int32_t pendingSkips = static_cast<int32_t>(link.skipsRequested - link.position.skipsApplied);
  const int32_t queued = ((link.frameWriteIndex - link.position.frameReadIndex) % count + count) % count - pendingSkips;
  const double ahead = link.controlAhead * (kHardwareRate / rates::kControlRate);
  const double roundTrip = available + kPacket * (queued + 1) - ahead + kUnitDelay + kInterpolationLag;
  // The audio that has arrived since the last packet, not yet in the ring: the buffered level
  // moves smoothly between packets.
  const double sinceLastPacket =
      link.position.packetTime > 0 ? std::max(0.0, (now - link.position.packetTime) * 1e-7 * kHardwareRate) : 0.0;
  const double since = std::min(sinceLastPacket, double{kPacket});
  const bool levelLeftByStall = watchStalls(h, sinceLastPacket, available + since);

  const bool underrun = std::max(h, double{kPacket}) + 12 > available;
  const bool framesRanDry = queued - (link.position.resending ? 1 : 0) <= 0;
  const bool moved = std::fabs(roundTrip - placedRoundTrip_) > kTolerance;
  // A longer block needs its room at once, before its read runs dry. A round trip target that fell
  // more than a packet gives the room back (less than that, and a host whose blocks vary would move
  // it to and fro). More frames for a host that came late wait for the frames to run dry: a jump
  // without that would be a jump for nothing.
  const bool retargeted = audioTarget > placedAudioTarget_ + kTolerance ||
                          roundTripTarget < placedRoundTrip_ - kPacket - kTolerance;
  if (!placed_ || underrun || framesRanDry || moved || retargeted || levelLeftByStall) {
    // Both positions at their targets: the buffered audio (its mean over the packet's arrival and
    // the engine's lead is the target) and the queued frames; the round trip is then its target.
    const double read = wrap(w - (audioTarget - kPacket + ahead), L);
    startCrossfade(link, r, read);
    readPosition = read;
    const int32_t frames = frameTarget - std::max(queued, 0);
    result.holdFrames = std::max(frames, 0);
    result.skipFrames = std::max(-frames, 0);
    placedRoundTrip_ = roundTripTarget;
    placedAudioTarget_ = audioTarget;
    placed_ = true;
    ++placements_;
    drift.restart(audioTarget - kPacket + ahead + since);
  } else if (smooth && !stall_.active) {
    drift.update(available + since, audioTarget, h / kHardwareRate);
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
  // In Live Mode a note goes out at once, with the next frame, ahead of the queued ones.
  const bool live = count == 0;
  const double heard = live ? roundTrip() - kPacket * (frameTarget - 1) : roundTrip();
  gainDelaySamples_ = static_cast<int>(heard * hostRate / kHardwareRate);
  const double reported = std::trunc((heard + (live ? 0.0 : eventDelay)) * hostRate / kHardwareRate);
  if (fixedLatency || reported == latency) return false;
  latency = reported;
  return true;
}
