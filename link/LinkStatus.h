// What the USB link is doing, in the words the panel and the standalone program show: a short
// word beside the "USB" switch and a line that says what to do about it.
#pragma once

#include <cstdint>

enum class LinkStatus : int32_t {
  Off,           // no link thread
  NoDevice,      // searching: no unit on the bus
  NoPermission,  // the unit is there but its node may not be opened
  InUse,         // another program holds the unit's interface
  NoAnswer,      // the unit did not take the start command; the link waits for USB off and on
  Streaming,
};

struct LinkStatusText {
  const char* word;
  const char* line;
};

LinkStatusText linkStatusText(LinkStatus status);
