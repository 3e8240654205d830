// Where the link stood after its last packet, taken by the audio thread in one piece: the sample
// write index and the frame read index move together with every packet, and a round trip worked
// out from one of them and an older other would be a packet off.
#pragma once

#include <cstdint>

struct LinkPosition {
  int32_t sampleWriteIndex = 0;
  int32_t frameReadIndex = 0;
  // The slot at frameReadIndex went out with the last packet and goes again with the next: the
  // engine had written nothing newer.
  bool resending = false;
  // Frame skips asked for with requestFrameSkip that the link thread has dealt with.
  uint32_t skipsApplied = 0;
  // When the last packet arrived, on the link's clock (100 ns units); 0 before the first.
  int64_t packetTime = 0;
};
