/*
 * Maps each link status to its short panel word and its console line of advice.
 */
#include "link/LinkStatus.h"

LinkStatusText linkStatusText(LinkStatus status) {
  switch (status) {
    case LinkStatus::Off: return {"off", "link off"};
    case LinkStatus::NoDevice: return {"no device", "no device"};
    case LinkStatus::NoPermission: return {"no access", "no permission: install the udev rule (see README)"};
    case LinkStatus::InUse: return {"in use", "in use by another program"};
    case LinkStatus::NoAnswer: return {"no answer", "the device does not answer: switch USB off and on"};
    case LinkStatus::Streaming: return {"streaming", "streaming"};
  }
  // Reached only by a value outside the enumerators, which gets the text of Off.
  return {"off", "link off"};
}
