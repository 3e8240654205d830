// Feeds arbitrary bytes to the emulated synthesizer as OUT transfers: the first byte splits the
// input into two messages so that frames, tables and commands also arrive in sequence, then the
// unit plays a packet from whatever it accepted.
#include "emu/EmulatedDevice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static emu::EmulatedDevice device(1);
  if (size == 0) return 0;
  const size_t split = data[0] % size;
  const uint8_t* body = data + 1;
  const size_t bodySize = size - 1;
  const size_t first = split < bodySize ? split : bodySize;
  device.receive(body, first);
  device.receive(body + first, bodySize - first);
  int32_t samples[emu::kPacketSamples];
  device.renderPacket(samples);
  return 0;
}
