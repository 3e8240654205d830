// The component: buses, activation and the processor's state.
#pragma once

#include "kit/vst3/VstBase.h"

#include <cstddef>

namespace vst3 {

// Declares the component side of a plug-in. Through it the host counts and inspects the audio and
// event buses, activates them, switches the component on and off, and saves or restores the
// processor's state through IBStream. The structs mirror the binary layout that hosts pass, so
// their sizes and field offsets are fixed.
enum MediaType : int32_t { kAudio = 0, kEvent = 1 };
enum BusDirection : int32_t { kInput = 0, kOutput = 1 };
enum BusType : int32_t { kMain = 0, kAux = 1 };
enum IoMode : int32_t { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

using SpeakerArrangement = uint64_t;
constexpr SpeakerArrangement kSpeakerArrStereo = 0x3; // left | right

struct BusInfo {
  enum BusFlags : uint32_t { kDefaultActive = 1 };
  int32_t mediaType;
  int32_t direction;
  int32_t channelCount; // for an event bus: the number of MIDI channels
  String128 name;
  int32_t busType;
  uint32_t flags;
};

struct RoutingInfo {
  int32_t mediaType;
  int32_t busIndex;
  int32_t channel;
};

// The layout is checked at compile time. The name follows three 4-byte fields at offset 12 and
// takes 128 two-byte units (256 bytes). That puts busType at 268, and with flags the size comes to
// 276. Reordering or retyping any field fails these asserts.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268);
static_assert(sizeof(RoutingInfo) == 12);

class IComponent : public IPluginBase {
public:
  static constexpr Tuid iid = makeTuid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
  virtual tresult getControllerClassId(char classId[16]) = 0;
  virtual tresult setIoMode(int32_t mode) = 0;
  virtual int32_t getBusCount(int32_t type, int32_t dir) = 0;
  virtual tresult getBusInfo(int32_t type, int32_t dir, int32_t index, BusInfo* bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
  virtual tresult activateBus(int32_t type, int32_t dir, int32_t index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

} // namespace vst3
