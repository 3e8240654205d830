// The kit's side of the standalone program: the host binding that answers for a program without
// a host (no time information, tempo 120, never offline) and the glue between the audio device's
// callback, the MIDI ports and the plug-in.
#pragma once

#include "kit/IHostBinding.h"
#include "kit/IPlugBase.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class IPlugStandalone : public IHostBinding {
public:
  static constexpr int kSilentCallbacks = 51;
  static constexpr double kOutputScale = 0.25;

  explicit IPlugStandalone(IPlugBase& plug);
  ~IPlugStandalone() override;

  // Before a stream opens: resets the callback state and gives the plug-in its block size and
  // sample rate.
  void prepare(int signalVectorSize, double sampleRate);

  // One device buffer of frames, non-interleaved. Runs the plug-in in blocks of the signal
  // vector size (the device buffer is a multiple of it), silent for the first 51 callbacks after
  // prepare(), then fading in over one buffer, at a quarter of the plug-in's level.
  void audioCallback(const double* inLeft, const double* inRight, double* outLeft, double* outRight, int frames,
                     bool monoInput);

  // A message from the MIDI input port; channelFilter 0 passes every channel, 1 to 16 only that
  // one. Returns false when the message was not passed on.
  bool midiInput(const std::vector<unsigned char>& bytes, int channelFilter);

  // The MIDI output offered to the plug-in: three-byte messages take the output channel (1 to 16)
  // when one is set; longer (system-exclusive) data go out unchanged.
  using MidiSender = std::function<void(const std::vector<unsigned char>&)>;
  void setMidiOutput(MidiSender sender, const uint16_t* outputChannel);
  void sendMidi(const std::vector<unsigned char>& bytes);

  int callbackCount() const { return callbackCount_; }
  double fadeGain() const { return fadeGain_; }

private:
  IPlugBase& plug_;
  int callbackCount_ = 0;
  int sampleIndex_ = 0;
  double fadeGain_ = 0.0;
  int signalVectorSize_ = 32;
  MidiSender midiSender_;
  const uint16_t* midiOutputChannel_ = nullptr;
};

// The plug-in MIDI message for 1 to 3 bytes (missing data bytes 0), or nothing for other lengths.
std::optional<IMidiMsg> midiMessageFromBytes(const std::vector<unsigned char>& bytes);
