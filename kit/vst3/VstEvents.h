// Events of one block (notes, poly pressure, data) and the host's list of them.
#pragma once

#include "kit/vst3/VstBase.h"

#include <cstddef>

namespace vst3 {

// These payloads sit in Event's union, and Event::type tells which one is valid.
struct NoteOnEvent {
  int16_t channel;
  int16_t pitch;
  float tuning;
  float velocity;
  int32_t length;
  int32_t noteId;
};

struct NoteOffEvent {
  int16_t channel;
  int16_t pitch;
  float velocity;
  int32_t noteId;
  float tuning;
};

struct DataEvent {
  uint32_t size;
  uint32_t type;
  const uint8_t* bytes;
};

struct PolyPressureEvent {
  int16_t channel;
  int16_t pitch;
  float pressure;
  int32_t noteId;
};

struct NoteExpressionTextEvent {
  uint32_t typeId;
  int32_t noteId;
  uint32_t textLen;
  const char16* text;
};

// One event of a block: sampleOffset places it within the block, and type chooses the union member
// that holds its data.
struct Event {
  enum EventTypes : uint16_t {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    kLegacyMIDICCOutEvent = 65535,
  };
  int32_t busIndex;
  int32_t sampleOffset;
  double ppqPosition;
  uint16_t flags;
  uint16_t type;
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionTextEvent noteExpressionText; // the largest payload: fixes the size
  };
};

static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16 && sizeof(PolyPressureEvent) == 12);
// NoteExpressionTextEvent is three 4-byte fields, 4 bytes of padding and an 8-byte pointer: 24
// bytes.
static_assert(sizeof(DataEvent) == 16 && sizeof(NoteExpressionTextEvent) == 24);
// Worked layout: the header fields end at 20. The union starts at 24 because its pointer members
// need 8-byte alignment, and 24 + 24 = 48.
static_assert(sizeof(Event) == 48 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);

// getEvent fills the caller's Event for an index from 0 to getEventCount() - 1.
class IEventList : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
  virtual int32_t getEventCount() = 0;
  virtual tresult getEvent(int32_t index, Event* e) = 0;
  virtual tresult addEvent(Event* e) = 0;
};

} // namespace vst3
