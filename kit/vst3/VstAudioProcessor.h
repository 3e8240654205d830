// The audio processor and the context requirements it declares.
#pragma once

#include "kit/vst3/VstProcessData.h"

namespace vst3 {

// Declares the interface a host drives for audio: it agrees on bus arrangements and sample size,
// sets up processing, and calls process once per block while it reads latency and tail. A second
// interface lets the processor say which parts of the process context it needs. kInfiniteTail, the
// all-ones 32-bit value, is a getTailSamples answer.
constexpr uint32_t kInfiniteTail = 0xFFFFFFFF;

class IAudioProcessor : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
  virtual tresult setBusArrangements(uint64_t* inputs, int32_t numIns, uint64_t* outputs, int32_t numOuts) = 0;
  virtual tresult getBusArrangement(int32_t dir, int32_t index, uint64_t* arr) = 0;
  virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
  virtual uint32_t getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup* setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData* data) = 0;
  virtual uint32_t getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
  // Bits are ORed into the value getProcessContextRequirements returns. For example, kNeedTempo |
  // kNeedTransportState is 0x40 | 0x400 = 0x440.
  enum Flags : uint32_t {
    kNeedSystemTime = 1 << 0,
    kNeedContinousTimeSamples = 1 << 1,
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedSamplesToNextClock = 1 << 5,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedChord = 1 << 8,
    kNeedFrameRate = 1 << 9,
    kNeedTransportState = 1 << 10,
  };
  virtual uint32_t getProcessContextRequirements() = 0;
};

} // namespace vst3
