// A low-frequency oscillator reading one of five 1024-point wave tables through a 24-tap
// windowed-sinc interpolator, so that even the square and the random steps come out band-limited.
#pragma once

#include "common/Rates.h"

#include <array>
#include <cstdint>

class LfoGenerator {
public:
  static constexpr int kTableSize = 1024;
  static constexpr int kTableCount = 5;
  static constexpr int kMaxRun = 2048;
  static constexpr int kKernelSize = 8192;
  static constexpr int kKernelPointsPerUnit = 341;
  static constexpr int kTaps = 24;
  static constexpr double kControlRate = rates::kControlRate;
  static constexpr double kMinRateHz = 0.01;
  static constexpr double kMaxRateHz = 100.0;
  static constexpr int kDivisionCount = 12;
  // Tempo divisions "4/1" ... "1/64" in beats per cycle: "1/1" is one cycle per beat.
  static constexpr std::array<double, kDivisionCount> kDivisions = {
      4.0, 2.0, 1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 12, 1.0 / 16, 1.0 / 32, 1.0 / 64};

  LfoGenerator();

  // Adds `count` samples (at most kMaxRun) of `table` to `output`, scaled by the run's gain. The
  // caller clears `output` first. Does nothing while `power` is 0.
  void process(const double* table, int count);
  // The same with the table chosen by `waveform`; a waveform without a table adds nothing but
  // the phase still runs.
  void process(int count);
  // process(count) on an output cleared first: writes the first `count` samples of `output`.
  void render(int count);
  // render(count) of four LFOs, side by side where all four are on and read their sine.
  static void renderFour(LfoGenerator* const lfos[4], int count);

  void setRateFromMatrix(double x);
  void rebuildRandomTable();

  // Parameter setters.
  void setPower(int on);
  void setRate(double value); // Hz, or a division index while `syncActive` is 1
  // A synced LFO follows the new tempo at once.
  void setTempo(double bpm);
  void setRateHz(double hz);
  // Note-on and transport-start retrigger: back to the start phase "Pos".
  void retrigger();

  const double* table(int index) const { return tables[index].data(); }

  int32_t waveform = 0;
  double pos = 0.0;
  int32_t noteRetrigger = 0;
  int32_t syncActive = 0;
  double amount = 5.0;
  int32_t power = 0;
  double rateHz = 10.0;
  double rateSetting = 10.0; // the last value given to setRate
  std::array<std::array<double, kTableSize>, kTableCount> tables{};
  double matrixRate = 0.0;
  double matrixGain = 0.0;
  double tempo = 120.0;
  double clockRate = kControlRate;
  std::array<double, kMaxRun> output{};
  std::array<double, kKernelSize> sincTable{};
  double phase = 0.0;
  double phaseIncrement = kTableSize / kControlRate * 10.0;

private:
  static const double* kernelRows(const std::array<double, kKernelSize>& sinc);
  static const double* sineSamples(const double* sine, const double* rows);
  void run(const double* table, int count, bool add);
  double runGain() const;
  void foldPhase();
  double runIncrement() const;

  uint32_t randomState_;
  const double* rows_; // the kernel regrouped by fractional position (see process)
  const double* sineSamples_; // every sample the sine can give (see sineSamples)
  int nextRandom();
};
