// Decides where the host's blocks read the hardware's audio and how long a note takes to be heard.
//
// The round trip of a MIDI event written in a block: the frames queued ahead of its frame, the
// packet whose arrival releases that frame (the unit plays it in the next one), the unit's own
// delay and the audio buffered ahead of the read position. Packets move a sample of audio from
// one side to the other without changing the sum, and a block adds as much as it takes, so the
// round trip stands still: it moves only when the frames run dry, the audio runs dry or the
// aligner re-places both positions, together, at their targets. The latency reported to the host
// and the delay of the master gain are worked out from that round trip.
//
// The unit's crystal and the sound card's drift apart. In smooth alignment a drift controller
// steers the read step (and the engine's block length with it) so that the buffered audio stays
// at its target; in jumps alone the buffer drifts until it runs low or high and the aligner
// re-places it with a short crossfade.
#pragma once

#include "common/Rates.h"
#include "link/DriftController.h"
#include "link/LinkPosition.h"

#include <array>
#include <cstdint>

// The link's rings as the aligner sees them for one block.
struct AlignerLinkState {
  const int32_t* sampleRing = nullptr;
  int32_t sampleRingLength = 0;
  LinkPosition position;
  uint32_t skipsRequested = 0; // frame skips asked for so far (usbCom::skipsRequested)
  int32_t frameWriteIndex = 0;
  int32_t frameCount = 0;
  // The link streams for this instance: only then is there a round trip to place and follow.
  bool streaming = false;
  // Control samples the engine has rendered beyond the block's start (its carry).
  double controlAhead = 0.0;
};

// What one block's alignment asks of the plug-in.
struct AlignResult {
  int demand = 0;         // incoming samples the block needs with its margin (usbCom::resizeBuffers)
  int32_t skipFrames = 0; // queued frames the link is to drop (usbCom::requestFrameSkip)
  int32_t holdFrames = 0; // frames the engine sends again before the block's own (its newest)
};

class AudioAligner {
public:
  static constexpr int kHardwareRate = rates::kHardwareHz;
  static constexpr int kCrossfadeLength = 64;
  // One packet of the unit's audio, the span of one control frame.
  static constexpr int kPacket = rates::kPacketSamples;
  // The least buffering demand: six packets (the rings' size).
  static constexpr int kLinkMargin = 6 * kPacket;
  // The unit plays a frame from the first sample of the packet after the one whose arrival released
  // it; its own delay on top of that, in hardware samples. Measured against the emulated unit, whose
  // output reaches 87 % of a step in the first sample; a real unit's measurement goes here.
  static constexpr double kUnitDelay = 0.0;
  // The interpolated output lags its read position by two samples.
  static constexpr double kInterpolationLag = 2.0;
  // How late the link thread may take a packet before the read position runs dry: 3 ms.
  static constexpr double kLinkLateness = 132.0;
  // Jumps alone keeps this much room (two packets) between its targets and the levels that make
  // it jump, split between the buffered audio and the queued frames.
  static constexpr double kJumpRoom = 2 * kPacket;
  using Clock = int64_t (*)(); // 100 ns units

  AudioAligner();

  void noteBlockSize(double h);
  // For a block of h hardware samples, after noteBlockSize(h): the buffering demand, and where the
  // round trip has to be placed again, the frames the link drops or the engine holds.
  AlignResult alignBlock(double h, const AlignerLinkState& link);
  void noteSlack(int32_t v);
  // count is the host block, or 0 in Live Mode (a note then skips the queued frames). True when the
  // latency to report changed; never with a fixed latency.
  bool updateLatency(int count);
  // How long the master gain waits for the notes it belongs to, in host samples: the round trip
  // as of the last updateLatency (the gain starts where the event is placed).
  int gainDelay() const { return gainDelaySamples_; }

  // The read step is 44100 / host rate × (1 + readCorrection()), and the engine renders its block
  // longer by the same factor.
  double readCorrection() const { return smooth ? drift.correction() : 0.0; }
  // The round trip now, in hardware samples: placed, or the target before the link streams.
  double roundTrip() const { return placed_ ? placedRoundTrip_ : roundTripTarget; }
  // How often the aligner has placed the read position (and the queued frames) anew.
  int64_t placements() const { return placements_; }

  // Audio read-out helpers.
  bool crossfadeRunning() const { return crossfadeLeft > 0; }
  double nextCrossfadeValue() { return crossfade[kCrossfadeLength - crossfadeLeft--]; }

  void setHostRate(double rate) { hostRate = rate; }
  void setClock(Clock clock) { clock_ = clock; }

  // Where the host's blocks read the sample ring, in hardware samples (audio thread only).
  double readPosition = 0.0;

  // Members, in the order the plug-in keeps them.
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

  // "Alignment": smooth (the drift controller steers the read step) or jumps alone.
  bool smooth = true;
  // How long a queued MIDI event waits before the engine places it (Live Mode off), in hardware
  // samples: part of what the host is told, not of the master gain's delay (the gain starts where
  // the event is placed).
  double eventDelay = 0.0;
  DriftController drift;
  // The targets, in hardware samples and frames: the buffered audio the read position keeps (its
  // mean over the packet's arrival), the frames queued at a block's start, and the round trip
  // they make.
  double audioTarget = 0.0;
  int32_t frameTarget = 0;
  double roundTripTarget = 0.0;
  // How late the host's blocks come, in hardware samples: the fourth largest lateness of 512
  // blocks (rarer ones are stalls, not the host's rhythm), the largest of the last four counts,
  // first counted after 64 blocks and taken as none before.
  static constexpr int kFirstLatenessBlocks = 64;
  double hostLateness = 0.0;
  bool latenessMeasured = false;
  std::array<double, 4> recentLateness{};
  int32_t recentLatenessIndex = 0;

private:
  // A block this much later than the last one's length, in seconds, is a stall; the level's mean
  // after one is taken over this long.
  static constexpr double kStallTolerance = 0.002;
  static constexpr double kStallSettleSeconds = 0.1;
  struct StallWatch {
    bool active = false;        // within a stall or the tenth of a second after it
    double previousBlock = 0.0; // hardware samples
    double levelSum = 0.0;      // the level after the stall, weighted by each block's length
    double seconds = 0.0;
  };
  bool watchStalls(double h, double sinceLastPacket, double level);
  int64_t measureBlockTiming();
  void noteLateness(double counted);
  void updateTargets();
  void startCrossfade(const AlignerLinkState& link, double from, double to);
  double ringValue(const AlignerLinkState& link, double x) const;
  Clock clock_;
  StallWatch stall_;
  bool placed_ = false;
  double placedRoundTrip_ = 0.0;
  double placedAudioTarget_ = 0.0;
  int64_t placements_ = 0;
  int gainDelaySamples_ = 0;
};
