// MIDI controllers, channel pressure and pitch bend reach an instrument only as parameters; this
// interface tells the host which parameter stands for each.
#pragma once

#include "kit/vst3/VstBase.h"

namespace vst3 {

enum ControllerNumbers : int16_t { kAfterTouch = 128, kPitchBend = 129, kCountCtrlNumber = 130 };

class IMidiMapping : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
  virtual tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, int16_t midiControllerNumber,
                                              ParamID* id) = 0;
};

} // namespace vst3
