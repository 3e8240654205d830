// Decides where the host's blocks read the hardware's audio: a margin behind the newest sample
// that follows the measured jitter of the host's block timing, jumps with a short crossfade when
// the margin is lost or grows too large, the latency reported to the host, and the master-gain
// delay line that keeps the software envelope in step with the delayed audio.
#pragma once

#include "link/LinkPosition.h"

#include <array>
#include <cstdint>
#include <vector>

// The link's rings as the aligner sees them for one block.
struct AlignerLinkState {
  const int32_t* sampleRing = nullptr;
  int32_t sampleRingLength = 0;
  double* sampleReadPosition = nullptr;
  LinkPosition position;
  int32_t frameWriteIndex = 0;
  int32_t frameCount = 0;
};

// What one block's alignment asks of the plug-in.
struct AlignResult {
  int demand = 0;         // incoming samples the block needs with its margin (usbCom::resizeBuffers)
  int32_t skipFrames = 0; // queued frames the link is to drop (usbCom::requestFrameSkip)
};

class AudioAligner {
public:
  static constexpr int kHardwareRate = 44100;
  static constexpr int kCrossfadeLength = 64;
  // The least margin: six of the unit's 120-sample packets. The buffered audio moves by a packet
  // at a time and by the delays of the unit's and the host's threads, and a jump places the read
  // position wherever in that band the write index stands; small host blocks would otherwise
  // leave too little room on either side of the target and jump several times a minute.
  static constexpr int kLinkMargin = 6 * 120;
  using Clock = int64_t (*)(); // 100 ns units

  AudioAligner();

  void noteBlockSize(double h);
  // For a block of h hardware samples, after noteBlockSize(h): the buffering demand in hardware
  // samples (the margin), and the frames the link is to drop.
  AlignResult alignBlock(double h, const AlignerLinkState& link);
  void noteSlack(int32_t v);
  // count is the host block, or 0 in Live Mode.
  bool updateLatency(int count);
  void setGainDelay(int l, int count);

  // Audio read-out helpers.
  bool crossfadeRunning() const { return crossfadeLeft > 0; }
  double nextCrossfadeValue() { return crossfade[kCrossfadeLength - crossfadeLeft--]; }
  void writeGain(double g);
  double readGain();

  void setHostRate(double rate) { hostRate = rate; }
  void setClock(Clock clock) { clock_ = clock; }
  int32_t gainCapacity() const { return static_cast<int32_t>(gainDelay.size()); }

  // Members, in the order the plug-in keeps them.
  std::vector<double> gainDelay;
  double gainReadPos = 0.0;
  int32_t gainWritePos = 0;
  int32_t fixedLatency = 0;
  double latency = 270.0;
  double slackBlockMean = 0.0;
  double slackMean = 0.0;
  int32_t hardwareRate = kHardwareRate;
  double hostRate = 44100.0;
  double largestBlock = 512.0;
  std::array<double, 1024> crossfade{};
  int32_t crossfadeLeft = 0;
  std::array<int32_t, 128> slackValues{};
  int32_t slackIndex = 0;
  std::array<double, 128> slackBlockMeans{};
  int32_t slackBlockIndex = 0;
  int32_t slackBlockFill = 0;
  std::array<double, 512> blockIntervals{};
  int32_t blockIntervalIndex = 0;
  double largestInterval = 0.0;
  double jitterFactor = 5.0;
  int64_t lastBlockTime = 0;
  std::array<double, 128> blockSizes{};
  int32_t blockSizeIndex = 0;

private:
  void measureBlockTiming();
  void startCrossfade(const AlignerLinkState& link, double from, double to);
  double ringValue(const AlignerLinkState& link, double x) const;
  Clock clock_;
};
