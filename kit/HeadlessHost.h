// A host without devices for tests and tools: it sets the rate, block size, tempo, transport and
// offline state, delivers MIDI with sample offsets and runs the plug-in block by block.
#pragma once

#include "kit/IHostBinding.h"
#include "kit/IPlugBase.h"

#include <vector>

class HeadlessHost : public IHostBinding {
public:
  explicit HeadlessHost(IPlugBase& plug);
  ~HeadlessHost() override;

  void setSampleRate(double rate) { plug_.setSampleRate(rate); }
  void setBlockSize(int frames) { plug_.setBlockSize(frames); }
  void setTempo(double tempo) { time_.tempo = tempo; }
  void setTransportRunning(bool running) { time_.transportIsRunning = running; }
  void setOffline(bool offline) { offline_ = offline; }
  // When false the host reports no time information at all (as the standalone program).
  void setReportsTime(bool reports) { reportsTime_ = reports; }
  void setRecordsWithTransport(bool withTransport) { recordsWithTransport_ = withTransport; }

  // Queued until the next process() call, which delivers them before the block.
  void sendMidi(int offset, int status, int data1, int data2);
  // Runs one block; the outputs are then in left() and right().
  void process(int frames);
  const std::vector<double>& left() const { return left_; }
  const std::vector<double>& right() const { return right_; }
  double samplePosition() const { return samplePos_; }

  // What the plug-in told the host.
  struct ParamReport { int index; double normalized; };
  const std::vector<ParamReport>& paramReports() const { return paramReports_; }
  void clearParamReports() { paramReports_.clear(); }
  int lastReportedLatency() const { return lastLatency_; }
  int latencyReports() const { return latencyReports_; }

  void getTime(ITimeInfo& info) override;
  double getTempo() override { return reportsTime_ ? time_.tempo : 120.0; }
  bool isRenderingOffline() override { return offline_; }
  bool recordsWithTransport() override { return recordsWithTransport_; }
  void informHostOfParamChange(int index, double normalized) override { paramReports_.push_back({index, normalized}); }
  void latencyChanged(int samples) override { lastLatency_ = samples; ++latencyReports_; }

private:
  IPlugBase& plug_;
  ITimeInfo time_;
  bool offline_ = false;
  bool reportsTime_ = true;
  bool recordsWithTransport_ = false;
  double samplePos_ = 0.0;
  std::vector<IMidiMsg> pendingMidi_;
  std::vector<double> left_, right_;
  std::vector<ParamReport> paramReports_;
  int lastLatency_ = 0;
  int latencyReports_ = 0;
};
