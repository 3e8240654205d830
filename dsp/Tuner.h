// Oscillator tuning: measures, through the link, the frequency each oscillator plays at every 75th
// converter code and the pulse-width window in which oscillator 1's square gives full output.
#pragma once

#include "common/Rates.h"
#include "common/TuningData.h"

#include <atomic>
#include <cstdint>

// The values the tuner sends in every sub-frame while it measures (the fields of a control record
// in wire order).
struct TuningRecord {
  int32_t pitch[3] = {};
  int32_t level[3] = {};
  int32_t pulseWidth = 0;
  int32_t cutoff = 0;
  int32_t masterLevel = 0;
  int32_t switchWord = 0;
  int32_t resonance = 0;
};

// What the tuner needs of the USB link; the plug-in connects it to usbCom.
class TuningLink {
public:
  virtual ~TuningLink() = default;
  virtual bool streaming() const = 0;
  // Writes every frame slot as a frame whose six sub-frames all carry `record`.
  virtual void fillFrames(const TuningRecord& record) = 0;
  // The newest `count` (at most 16384) received samples, oldest first.
  virtual void copyNewestSamples(int32_t* out, int count) = 0;
  // Lets `ms` milliseconds of the device's time pass.
  virtual void wait(int ms) = 0;
};

class Tuner {
public:
  static constexpr int kCaptureMax = 16384;
  static constexpr double kFullOutput = 2.2e9; // peak-to-peak of a square that switches

  // A complete run: both passes into a copy of the results, which replaces `data` and sets the
  // tuning-valid flag only when the link kept streaming (and no stop was requested) to the end.
  // Returns whether it did. Runs on the tuning thread; blocks it for a few seconds.
  bool run();
  // For teardown: a running pass ends at its next measurement, keeping the previous results, and
  // later runs measure nothing.
  void requestStop() { stopRequested.store(true, std::memory_order_release); }

  void captureSamples(int b);
  double estimateFrequency(int b);
  double peakToPeak() const;
  // The passes write into `into`; false when the run was interrupted.
  bool measurePitch(TuningData& into);
  bool measurePulseWidth(TuningData& into, double& high);

  TuningRecord tuningRecord;
  TuningData data;
  double pulseWidthHigh = 0.0;
  TuningLink* link = nullptr;
  std::atomic<bool> tuningValid{true};
  std::atomic<int32_t> measurementCounter{0};
  double audioRate = rates::kHardwareRate;
  float capture[kCaptureMax + 1] = {};

private:
  bool interrupted() const;
  double refinedFrequency(double coarse, int b) const;

  std::atomic<bool> stopRequested{false};
};
