// Speed of the emulated synthesizer in lockstep: the whole round trip of a link (frame out, packet
// in, callbacks inside event handling) and the sound model alone, as multiples of real time.
#include "emu/EmulatedTransport.h"
#include "engine/ControlFrame.h"
#include "link/WireFormat.h"

#include "TransportLoop.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// A record that changes from packet to packet: oscillator o's pitch is 600 + 150 o plus i mod 7,
// and the cutoff is 700 plus i mod 300. For example, i = 10 gives pitches 603, 753 and 903 and a
// cutoff of 710, so the unit never sees the same frame twice in a row.
ControlRecord busyRecord(int i) {
  ControlRecord r;
  for (int o = 0; o < 3; ++o) {
    r.pitch[o] = static_cast<uint16_t>(600 + 150 * o + (i % 7));
    r.level[o] = 400;
  }
  r.pulseWidth = 205;
  r.cutoff = static_cast<uint16_t>(700 + (i % 300));
  r.resonance = 20;
  r.masterLevel = 512;
  r.switches = {1, 2, 0, 0, 4};  // square, triangle, saw; oscillator 1 synced to oscillator 3
  r.switchWord = 1 + 4 * 2 + 256 * 4;
  return r;
}

// The state onPacket reaches through the transfer's userData. The out transfer sends `frame`
// itself, so whatever onPacket packs there is the next frame on the bus; `counter` feeds
// busyRecord.
struct Loop {
  emu::EmulatedTransport* bus;
  UsbTransfer* in;
  UsbTransfer* out;
  uint8_t inBuffer[wire::kPacketBytes];
  ControlFrame frame;
  int counter = 0;
};

// The link's order: the packet releases one frame, then the audio transfer goes out again.
void onPacket(UsbTransfer* t) {
  auto* loop = static_cast<Loop*>(t->userData);
  const ControlRecord r = busyRecord(loop->counter++);
  const std::array<ControlRecord, 6> six{r, r, r, r, r, r};
  packFrame(six.data(), loop->frame);
  // The frame is packed before the out transfer is resubmitted, so it carries the new records.
  loop->bus->submitTransfer(loop->out);
  loop->bus->submitTransfer(loop->in);
}

// Nothing happens when a frame finishes; onPacket already resubmits the out transfer.
void noop(UsbTransfer*) {}

// Each iteration advances the unit by one packet's samples and handles completed events without
// waiting, and it is counted as one packet.
void BM_EmulatorLockstepRoundTrip(benchmark::State& state) {
  emu::EmulatedTransport bus;
  UsbContext* context = nullptr;
  bus.init(&context);
  UsbDeviceHandle* handle = bus.openDeviceWithVidPid(context, wire::kVendorId, wire::kProductId);
  bus.claimInterface(handle, wire::kInterface);
  auto start = wire::streamCommand(true);
  int moved = 0;
  // Streaming is started before any transfer is queued.
  bus.bulkTransfer(handle, wire::kEndpointOut, start.data(), 4, &moved, 5);
  Loop loop{&bus, bus.allocTransfer(), bus.allocTransfer(), {}, {}};
  fillBulkTransfer(loop.in, handle, wire::kEndpointIn, loop.inBuffer, wire::kPacketBytes, onPacket, &loop, 30);
  fillBulkTransfer(loop.out, handle, wire::kEndpointOut, loop.frame.data(), wire::kFrameBytes, noop, &loop, 30);
  // Only the in transfer is submitted here; the first frame goes out from onPacket.
  bus.submitTransfer(loop.in);
  int64_t packets = 0;
  for (auto _ : state) {
    bus.advance(wire::kSamplesPerPacket);
    bus.handleEventsTimeoutCompleted(context, 0, nullptr);
    ++packets;
  }
  bus.cancelTransfer(loop.in);
  // One more event pass after the cancel, before endTransportLoop frees both transfers.
  bus.handleEventsTimeoutCompleted(context, 0, nullptr);
  endTransportLoop(bus, context, handle, loop.in, loop.out);
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(packets * wire::kSamplesPerPacket) / wire::kHardwareRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatorLockstepRoundTrip);

// The sound model with no transport: the device gets the start command once, then one frame and
// one rendered packet per iteration.
void BM_EmulatorSoundModel(benchmark::State& state) {
  emu::EmulatedDevice device(1);
  auto start = wire::streamCommand(true);
  device.receive(start.data(), start.size());
  ControlFrame frame;
  int32_t samples[wire::kSamplesPerPacket];
  int64_t packets = 0;
  for (auto _ : state) {
    const ControlRecord r = busyRecord(static_cast<int>(packets));
    const std::array<ControlRecord, 6> six{r, r, r, r, r, r};
    packFrame(six.data(), frame);
    device.receive(frame.data(), frame.size());
    device.renderPacket(samples);
    benchmark::DoNotOptimize(samples);
    ++packets;
  }
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(packets * wire::kSamplesPerPacket) / wire::kHardwareRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatorSoundModel);

}  // namespace
