// Test helper: runs a plug-in through a headless host at the pace of real time, as a host's audio
// thread would, collecting the left output.
#pragma once

#include "kit/HeadlessHost.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

class RealTimeDriver {
public:
  RealTimeDriver(HeadlessHost& host, double rate, int blockFrames)
      : host_(host), rate_(rate), frames_(blockFrames), start_(std::chrono::steady_clock::now()) {
    host_.setSampleRate(rate);
  }

  // Runs blocks for `seconds`; before each block `beforeBlock(blockIndex)` may send MIDI or
  // change parameters. Keeps the output when `keep` is set.
  void run(double seconds, bool keep, const std::function<void(long)>& beforeBlock = {}) {
    const long blocks = static_cast<long>(seconds * rate_ / frames_);
    for (long b = 0; b < blocks; ++b) {
      const auto due = start_ + std::chrono::duration<double>(framesDone_ / rate_);
      std::this_thread::sleep_until(due);
      lateness = std::chrono::duration<double>(std::chrono::steady_clock::now() - due).count();
      if (beforeBlock) beforeBlock(b);
      host_.process(nextFrames());
      if (keep) output.insert(output.end(), host_.left().begin(), host_.left().end());
      if (listener) listener(host_.left());
    }
  }

  // Runs until the condition holds (checked after every block) or the timeout passes.
  bool runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    const long blocks = static_cast<long>(timeoutSeconds * rate_ / frames_);
    for (long b = 0; b < blocks; ++b) {
      std::this_thread::sleep_until(start_ + std::chrono::duration<double>(framesDone_ / rate_));
      host_.process(nextFrames());
      if (condition()) return true;
    }
    return false;
  }

  // Block sizes vary by up to ±jitter frames around the nominal size when set; each block still
  // starts when its first frame is due, as a host's audio clock has it.
  void setJitter(int frames) { jitter_ = frames; }
  int jitter() const { return jitter_; }
  int blockFrames() const { return frames_; }

  std::vector<double> output;
  // How late the current block started against the schedule, in seconds: a paused machine.
  double lateness = 0.0;
  // When set, hears every block's left output in run(), kept or not (long runs analyse as they go).
  std::function<void(const std::vector<double>&)> listener;

private:
  int nextFrames() {
    int frames = frames_;
    if (jitter_ != 0) {
      seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
      frames += static_cast<int>((seed_ >> 33) % (2 * jitter_ + 1)) - jitter_;
    }
    framesDone_ += frames;
    return frames;
  }
  HeadlessHost& host_;
  double rate_;
  int frames_;
  double framesDone_ = 0.0;
  int jitter_ = 0;
  unsigned long long seed_ = 1;
  std::chrono::steady_clock::time_point start_;
};
