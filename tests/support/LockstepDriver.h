// Test helper: runs a whole plug-in against the emulated unit on its lockstep clock. Each host
// block is followed by the packets the unit plays until the next block is due, one at a time, so a
// test sees every frame the unit receives in order and the run is the same on a busy machine as on
// an idle one. The unit's clock may run fast or slow against the host's (its crystal's error), and
// the host's blocks may vary in length. One simulated clock serves the aligner's block timing and
// the link's packet times.
#pragma once

#include "common/ParamIndex.h"
#include "core/DeviceTransport.h"
#include "core/Vandrel.h"
#include "emu/EmulatedTransport.h"
#include "kit/HeadlessHost.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class LockstepDriver {
public:
  static constexpr double kRate = 44100.0;
  using Frame = std::array<emu::SubFrame, emu::kSubFrames>;

  // The lockstep unit must be chosen before the process's transport is first used.
  static bool selectLockstepUnit() { return useLockstepEmulatedDevice(); }
  static emu::EmulatedTransport& bus() { return dynamic_cast<emu::EmulatedTransport&>(deviceTransport()); }

  LockstepDriver(Vandrel& plug, HeadlessHost& host, int blockFrames, double rate = kRate)
      : plug_(plug), host_(host), frames_(blockFrames), rate_(rate) {
    host_.setSampleRate(rate);
    plug_.setClock(&now);
  }

  // The link thread waits for its next completion before it sees a stop, and on this clock none
  // comes unless the unit plays on: keep it playing until the thread has gone.
  ~LockstepDriver() {
    plug_.releaseHardware();
    for (int i = 0; i < 5000 && plug_.link().linkThreadRunning(); ++i) {
      bus().advance(emu::kPacketSamples);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  LockstepDriver(const LockstepDriver&) = delete;
  LockstepDriver& operator=(const LockstepDriver&) = delete;

  // The unit's clock runs this many parts per million fast (negative: slow) against the host's.
  void setClockError(double ppm) { clockError_ = ppm * 1e-6; }
  // Block lengths vary by up to ±frames around the nominal length.
  void setJitter(int frames) { jitter_ = frames; }

  // Takes the link and waits for the unit to stream; the first packet has not been played yet.
  bool start() {
    block(frames_);
    plug_.setParameterFromGUI(param::kUsbActive, 1.0);
    return bus().waitForInRequest(std::chrono::seconds(5)) && plug_.link().streaming();
  }

  // Runs `seconds` of blocks. Before each block `beforeBlock(index)` may send MIDI or change
  // parameters; after each packet `onFrame` gets the frame the unit will play next.
  void run(double seconds, bool keep, const std::function<void(long)>& beforeBlock = {},
           const std::function<void(const Frame&)>& onFrame = {}) {
    const double end = hostFrames_ + seconds * rate_;
    for (long b = 0; hostFrames_ + frames_ / 2.0 < end; ++b) {
      if (beforeBlock) beforeBlock(b);
      block(nextFrames());
      if (keep) output.insert(output.end(), host_.left().begin(), host_.left().end());
      if (listener) listener(host_.left());
      // The packets the unit completes before the next block is due, each at its own moment.
      const double unitSamples = hostFrames_ / rate_ * kRate * (1.0 + clockError_);
      while (packets_ < static_cast<int64_t>(unitSamples / emu::kPacketSamples)) {
        clock100ns = static_cast<int64_t>((packets_ + 1) * emu::kPacketSamples / (kRate * (1.0 + clockError_)) * 1e7);
        // Waiting for the next IN request also waits for the link to have sent its frame.
        if (bus().deliverPackets(1) != 1 || !bus().waitForInRequest(std::chrono::seconds(5))) {
          failures_++;
          return;
        }
        ++packets_;
        if (onFrame) {
          Frame frame;
          for (int i = 0; i < emu::kSubFrames; ++i) frame[static_cast<size_t>(i)] = bus().lastSubFrame(i);
          onFrame(frame);
        }
      }
      clock100ns = static_cast<int64_t>(hostFrames_ / rate_ * 1e7);
    }
  }

  // Packets the unit played since the driver was made; a sub-frame lasts 20 of its samples.
  int64_t packets() const { return packets_; }
  // Packets that did not arrive (the link stopped asking for them).
  int failures() const { return failures_; }
  double rate() const { return rate_; }
  int blockFrames() const { return frames_; }
  int jitter() const { return jitter_; }

  std::vector<double> output;
  // When set, hears every block's left output in run(), kept or not (long runs analyse as they go).
  std::function<void(const std::vector<double>&)> listener;

private:
  static inline int64_t clock100ns = 0;
  static int64_t now() { return clock100ns; }

  int nextFrames() {
    if (jitter_ == 0) return frames_;
    seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return frames_ + static_cast<int>((seed_ >> 33) % (2 * jitter_ + 1)) - jitter_;
  }

  void block(int frames) {
    host_.process(frames);
    hostFrames_ += frames;
  }

  Vandrel& plug_;
  HeadlessHost& host_;
  int frames_;
  double rate_;
  double clockError_ = 0.0;
  int jitter_ = 0;
  unsigned long long seed_ = 1;
  double hostFrames_ = 0.0;
  int64_t packets_ = 0;
  int failures_ = 0;
};
