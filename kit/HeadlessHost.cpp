/*
 * Stands in for a host that drives an IPlugBase directly. Construction registers this object as
 * the plug-in's host and destruction unregisters it. Each process() call sets the block size,
 * hands over the queued MIDI, renders into zeroed double buffers with no inputs, and advances the
 * sample position only while the transport runs. getTime() derives the beat position from that
 * sample position.
 */
#include "kit/HeadlessHost.h"

HeadlessHost::HeadlessHost(IPlugBase& plug) : plug_(plug) { plug_.attachHost(this); }

HeadlessHost::~HeadlessHost() { plug_.attachHost(nullptr); }

void HeadlessHost::sendMidi(int offset, int status, int data1, int data2) {
  IMidiMsg msg;
  msg.offset = offset;
  msg.status = static_cast<uint8_t>(status);
  msg.data1 = static_cast<uint8_t>(data1);
  msg.data2 = static_cast<uint8_t>(data2);
  pendingMidi_.push_back(msg);
}

void HeadlessHost::getTime(ITimeInfo& info) {
  // With time reporting off, info is left exactly as the caller passed it.
  if (!reportsTime_) return;
  info = time_;
  info.samplePos = samplePos_;
  // Seconds times beats per second: samplePos 48000 at 48 kHz and tempo 120 gives 1 s × 2 = 2.0.
  info.ppqPos = samplePos_ / plug_.getSampleRate() * time_.tempo / 60.0;
}

void HeadlessHost::process(int frames) {
  plug_.setBlockSize(frames);
  // Every queued message reaches the plug-in in queue order before the block renders; each message
  // keeps its own offset.
  for (const IMidiMsg& msg : pendingMidi_) plug_.processMidiMsg(msg);
  pendingMidi_.clear();
  left_.assign(frames, 0.0);
  right_.assign(frames, 0.0);
  double* outputs[2] = {left_.data(), right_.data()};
  double* inputs[2] = {nullptr, nullptr};
  plug_.processDoubleReplacing(inputs, outputs, frames);
  // While the transport is stopped, repeated blocks all report the same position.
  if (time_.transportIsRunning) samplePos_ += frames;
}
