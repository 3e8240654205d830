// Test helper: runs a whole plug-in against the emulated unit on its lockstep clock, at 44.1 kHz or
// another host rate. Each host block is followed by the packets the unit plays in that time, one at a time, so a test
// sees every frame the unit receives in order and the run is the same on a busy machine as on an
// idle one. The aligner's block clock follows the same simulated time.
#pragma once

#include "core/DeviceTransport.h"
#include "core/ParamIndex.h"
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
    plug_.aligner().setClock(&now);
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

  // Takes the link and waits for the unit to stream; the first packet has not been played yet.
  bool start() {
    block();
    plug_.setParameterFromGUI(param::kUsbActive, 1.0);
    samples_ = 0;
    return bus().waitForInRequest(std::chrono::seconds(5)) && plug_.link().streaming.load();
  }

  // Runs `seconds` of blocks. Before each block `beforeBlock(index)` may send MIDI or change
  // parameters; after each packet `onFrame` gets the frame the unit will play next.
  void run(double seconds, bool keep, const std::function<void(long)>& beforeBlock = {},
           const std::function<void(const Frame&)>& onFrame = {}) {
    const long blocks = static_cast<long>(seconds * rate_ / frames_);
    for (long b = 0; b < blocks; ++b) {
      if (beforeBlock) beforeBlock(b);
      block();
      if (keep) output.insert(output.end(), host_.left().begin(), host_.left().end());
      while (packets_ < static_cast<int64_t>(samples_ / emu::kPacketSamples)) {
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
    }
  }

  // Packets the unit played since start(); a sub-frame lasts 20 of its samples.
  int64_t packets() const { return packets_; }
  // Packets that did not arrive (the link stopped asking for them).
  int failures() const { return failures_; }

  std::vector<double> output;

private:
  static inline int64_t clock100ns = 0;
  static int64_t now() { return clock100ns; }

  // The unit's samples follow the host's at 44100 / rate each.
  void block() {
    host_.process(frames_);
    samples_ += frames_ * kRate / rate_;
    clock100ns += static_cast<int64_t>(frames_ * 1e7 / rate_);
  }

  Vandrel& plug_;
  HeadlessHost& host_;
  int frames_;
  double rate_;
  double samples_ = 0.0;
  int64_t packets_ = 0;
  int failures_ = 0;
};
