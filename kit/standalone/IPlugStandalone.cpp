/*
 * Runs the plug-in from an audio device callback and MIDI ports when no host is present. prepare()
 * resets the counters and gives the plug-in its block size and sample rate under its lock.
 * audioCallback then stays silent for a set number of callbacks, renders in signal-vector blocks
 * straight into the device buffers, and fades the output in.
 */
#include "kit/standalone/IPlugStandalone.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

IPlugStandalone::IPlugStandalone(IPlugBase& plug) : plug_(plug) { plug_.attachHost(this); }

IPlugStandalone::~IPlugStandalone() { plug_.attachHost(nullptr); }

void IPlugStandalone::prepare(int signalVectorSize, double sampleRate) {
  callbackCount_ = 0;
  sampleIndex_ = 0;
  fadeGain_ = 0.0;
  // Clamped to at least one so the modulo in audioCallback never divides by zero.
  signalVectorSize_ = std::max(1, signalVectorSize);
  std::lock_guard<std::recursive_mutex> lock(plug_.mutex());
  plug_.setBlockSize(signalVectorSize_);
  plug_.setSampleRate(sampleRate);
}

void IPlugStandalone::audioCallback(const double* inLeft, const double* inRight, double* outLeft,
                                    double* outRight, int frames, bool monoInput) {
  if (callbackCount_ < kSilentCallbacks) {
    std::fill_n(outLeft, frames, 0.0);
    std::fill_n(outRight, frames, 0.0);
    ++callbackCount_;
    return;
  }
  for (int i = 0; i < frames; ++i) {
    sampleIndex_ %= signalVectorSize_;
    if (sampleIndex_ == 0) {
      double* inputs[2] = {const_cast<double*>(inLeft ? inLeft + i : nullptr),
                           const_cast<double*>(monoInput ? (inLeft ? inLeft + i : nullptr) : (inRight ? inRight + i : nullptr))};
      double* outputs[2] = {outLeft + i, outRight + i};
      std::lock_guard<std::recursive_mutex> lock(plug_.mutex());
      // The plug-in renders straight into the device buffers from frame i, so the gain below
      // scales samples the plug-in has already written.
      plug_.processDoubleReplacing(inputs, outputs, std::min(signalVectorSize_, frames - i));
    }
    // The gain rises by 1/frames per sample, so with 256-frame buffers it reaches full level after
    // about one buffer.
    if (fadeGain_ < 1.0) fadeGain_ += 1.0 / frames;
    outLeft[i] *= fadeGain_ * kOutputScale;
    outRight[i] *= fadeGain_ * kOutputScale;
    ++sampleIndex_;
  }
  ++callbackCount_;
}

std::optional<IMidiMsg> midiMessageFromBytes(const std::vector<unsigned char>& bytes) {
  if (bytes.empty() || bytes.size() > 3) return std::nullopt;
  IMidiMsg msg;
  msg.offset = 0;
  msg.status = bytes[0];
  msg.data1 = bytes.size() > 1 ? bytes[1] : 0;
  msg.data2 = bytes.size() > 2 ? bytes[2] : 0;
  return msg;
}

bool IPlugStandalone::midiInput(const std::vector<unsigned char>& bytes, int channelFilter) {
  auto msg = midiMessageFromBytes(bytes);
  if (!msg) {
    std::printf("NOT EXPECTING %d midi callback msg len\n", static_cast<int>(bytes.size()));
    return false;
  }
  if (channelFilter != 0 && msg->channel() + 1 != channelFilter) return false;
  plug_.processMidiMsg(*msg);
  return true;
}

void IPlugStandalone::setMidiOutput(MidiSender sender, const uint16_t* outputChannel) {
  midiSender_ = std::move(sender);
  midiOutputChannel_ = outputChannel;
}

void IPlugStandalone::sendMidi(const std::vector<unsigned char>& bytes) {
  if (!midiSender_) return;
  if (bytes.size() == 3 && bytes[0] < 0xF0 && midiOutputChannel_ && *midiOutputChannel_ >= 1 && *midiOutputChannel_ <= 16) {
    std::vector<unsigned char> out = bytes;
    // Only the channel nibble changes: 0x93 with output channel 1 goes out as 0x90. The channel is
    // read through the pointer at each send, so a change to it applies without calling
    // setMidiOutput again.
    out[0] = static_cast<unsigned char>((out[0] & 0xF0) | (*midiOutputChannel_ - 1));
    midiSender_(out);
    return;
  }
  midiSender_(bytes);
}
