// Throughput of the emulated unit behind the real libusb (umockdev): packets in and frames out in
// the link's order, as fast as libusb and the mock go. realtime_factor is packets per second over
// the unit's 367.5: at 10 or more, real-time tests are not limited by the mock.
#include "emu/usbfs/UsbfsUnit.h"
#include "link/LibusbTransport.h"
#include "link/usbCom.h"
#include "link/WireFormat.h"

#include "TransportLoop.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <array>

namespace {

struct Loop {
  LibusbTransport* bus;
  UsbTransfer* in;
  UsbTransfer* out;
  uint8_t inBuffer[wire::kPacketBytes];
  std::array<uint8_t, wire::kFrameBytes> frame{};
  int packets = 0;
  bool stopping = false;
};

// The link's order: the packet releases one frame, then the audio transfer goes out again.
void onPacket(UsbTransfer* t) {
  auto* loop = static_cast<Loop*>(t->userData);
  if (loop->stopping) return;
  if (t->actualLength > 0) ++loop->packets;
  loop->bus->submitTransfer(loop->out);
  loop->bus->submitTransfer(loop->in);
}

void onFrame(UsbTransfer*) {}

void BM_LibusbMockedUnitThroughput(benchmark::State& state) {
  // As the link thread runs (where it may): real-time scheduling.
  sched_param param{};
  param.sched_priority = UsbLinkTiming{}.realtimePriority;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  emu::UsbfsUnit unit(emu::UsbfsUnit::Options{emu::UsbfsUnit::Clock::FreeRunning});
  LibusbTransport bus;
  UsbContext* context = nullptr;
  if (bus.init(&context) != 0) {
    state.SkipWithError("libusb_init failed");
    return;
  }
  UsbDevice** list = nullptr;
  const std::ptrdiff_t count = bus.getDeviceList(context, &list);
  UsbDeviceHandle* handle = nullptr;
  if (count > 0) bus.open(list[0], &handle);
  if (count >= 0) bus.freeDeviceList(list, true);
  if (handle == nullptr) {
    state.SkipWithError("the mocked unit is not there");
    bus.exit(context);
    return;
  }
  bus.claimInterface(handle, wire::kInterface);
  auto start = wire::streamCommand(true);
  int moved = 0;
  bus.bulkTransfer(handle, wire::kEndpointOut, start.data(), wire::kStreamCommandBytes, &moved, 100);
  Loop loop{&bus, bus.allocTransfer(), bus.allocTransfer(), {}, {}};
  loop.frame[2] = wire::kFrameBytes;
  fillBulkTransfer(loop.in, handle, wire::kEndpointIn, loop.inBuffer, wire::kPacketBytes, onPacket, &loop, 1000);
  fillBulkTransfer(loop.out, handle, wire::kEndpointOut, loop.frame.data(), wire::kFrameBytes, onFrame, &loop, 1000);
  bus.submitTransfer(loop.in);
  for (auto _ : state) {
    const int before = loop.packets;
    while (loop.packets == before) bus.handleEventsTimeoutCompleted(context, 1000, nullptr);
  }
  loop.stopping = true;
  bus.cancelTransfer(loop.in);
  for (int i = 0; i < 10; ++i) bus.handleEventsTimeoutCompleted(context, 10, nullptr);
  auto stop = wire::streamCommand(false);
  bus.bulkTransfer(handle, wire::kEndpointOut, stop.data(), wire::kStreamCommandBytes, &moved, 100);
  endTransportLoop(bus, context, handle, loop.in, loop.out);
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(loop.packets) * wire::kSamplesPerPacket / wire::kHardwareRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibusbMockedUnitThroughput)->UseRealTime()->MinTime(2.0);

}  // namespace
