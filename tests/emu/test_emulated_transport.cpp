#include "EmuTestSupport.h"
#include "../support/MachinePauses.h"

#include "emu/EmulatedTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;
using emu::EmulatedTransport;
using usb::TransferStatus;

namespace {

struct Seen {
  int calls = 0;
  TransferStatus status = TransferStatus::Error;
  int actualLength = -1;
  std::thread::id thread;
};

void record(UsbTransfer* t) {
  auto* seen = static_cast<Seen*>(t->userData);
  ++seen->calls;
  seen->status = t->status;
  seen->actualLength = t->actualLength;
  seen->thread = std::this_thread::get_id();
}

// An opened unit with one IN and one OUT transfer, driven from the test thread.
struct OpenUnit : ::testing::Test {
  EmulatedTransport bus;
  UsbContext* context = nullptr;
  UsbDeviceHandle* handle = nullptr;
  UsbTransfer* in = nullptr;
  UsbTransfer* out = nullptr;
  uint8_t inBuffer[480] = {};
  uint8_t outBuffer[112] = {};
  Seen inSeen, outSeen;

  void SetUp() override {
    ASSERT_EQ(bus.init(&context), 0);
    handle = bus.openDeviceWithVidPid(context, 0x0483, 0xA250);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(bus.claimInterface(handle, 1), 0);
    in = bus.allocTransfer();
    out = bus.allocTransfer();
    fillBulkTransfer(in, handle, 0x81, inBuffer, 480, record, &inSeen, 30);
    fillBulkTransfer(out, handle, 0x01, outBuffer, 112, record, &outSeen, 30);
  }
  void TearDown() override {
    bus.cancelTransfer(in);
    bus.handleEventsTimeoutCompleted(context, 0, nullptr);
    bus.freeTransfer(in);
    bus.freeTransfer(out);
    bus.releaseInterface(handle, 1);
    bus.close(handle);
    bus.exit(context);
    const auto s = bus.stats();
    EXPECT_EQ(s.contexts + s.handles + s.transfers, 0);
    EXPECT_EQ(s.closedWithTransfersInFlight + s.freedInFlight + s.exitedWithOpenHandles, 0);
  }
  int startCommand(bool start) {
    auto command = wire::streamCommand(start);
    int moved = -1;
    const int result = bus.bulkTransfer(handle, 0x01, command.data(), 4, &moved, 5);
    return result == 0 ? moved : result;
  }
  void pump() { bus.handleEventsTimeoutCompleted(context, 0, nullptr); }
  // Starts the unit playing a frame with oscillator 1 sounding; `reference`, a unit of the same
  // seed, is given the same frame.
  void startPlaying(emu::EmulatedDevice& reference) {
    ControlRecord r = emutest::quietRecord();
    r.level[0] = 512;
    r.pitch[0] = 600;
    const auto frame = emutest::frameOf(r);
    std::copy(frame.begin(), frame.end(), outBuffer);
    ASSERT_EQ(startCommand(true), 4);
    ASSERT_EQ(bus.submitTransfer(out), 0);
    pump();
    emutest::start(reference);
    reference.receive(outBuffer, 112);
  }
  // The samples of the next packet, as they arrive on the bus.
  void nextPacket(int32_t* samples) {
    ASSERT_EQ(bus.submitTransfer(in), 0);
    bus.advance(120);
    pump();
    for (int i = 0; i < 120; ++i) samples[i] = wire::decodeSample(inBuffer + 4 * i);
  }
};

TEST(EmulatedBus, ListsAndOpensOnlyTheOstrel) {
  EmulatedTransport bus;
  UsbContext* context = nullptr;
  ASSERT_EQ(bus.init(&context), 0);
  UsbDevice** list = nullptr;
  ASSERT_EQ(bus.getDeviceList(context, &list), 1);
  UsbDeviceDescriptor d;
  ASSERT_EQ(bus.getDeviceDescriptor(list[0], &d), 0);
  EXPECT_EQ(d.idVendor, 0x0483);
  EXPECT_EQ(d.idProduct, 0xA250);
  EXPECT_EQ(list[1], nullptr);
  bus.freeDeviceList(list, true);
  EXPECT_EQ(bus.openDeviceWithVidPid(context, 0x0483, 0xA251), nullptr);
  UsbDeviceHandle* h = bus.openDeviceWithVidPid(context, 0x0483, 0xA250);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(bus.claimInterface(h, 0), usb::kErrorNotFound);
  EXPECT_EQ(bus.claimInterface(h, 1), 0);
  // A second opening (another instance) cannot use the claimed interface.
  UsbDeviceHandle* other = bus.openDeviceWithVidPid(context, 0x0483, 0xA250);
  EXPECT_EQ(bus.claimInterface(other, 1), usb::kErrorBusy);
  auto command = wire::streamCommand(true);
  int moved = -1;
  EXPECT_EQ(bus.bulkTransfer(other, 0x01, command.data(), 4, &moved, 5), usb::kErrorBusy);
  EXPECT_EQ(moved, 0);
  bus.close(other);
  EXPECT_EQ(bus.releaseInterface(h, 1), 0);
  bus.close(h);
  bus.exit(context);
  EXPECT_EQ(bus.stats().contexts, 0);
}

TEST_F(OpenUnit, CompletionsRunOnlyInsideEventHandlingOnTheCallingThread) {
  EXPECT_EQ(startCommand(true), 4);
  outBuffer[2] = 112;
  EXPECT_EQ(bus.submitTransfer(out), 0);
  EXPECT_EQ(bus.submitTransfer(out), usb::kErrorBusy);
  EXPECT_EQ(outSeen.calls, 0);
  std::thread([&] { pump(); }).join();
  EXPECT_EQ(outSeen.calls, 1);
  EXPECT_EQ(outSeen.status, TransferStatus::Completed);
  EXPECT_EQ(outSeen.actualLength, 112);
  EXPECT_NE(outSeen.thread, std::this_thread::get_id());
  EXPECT_EQ(bus.stats().device.frames, 1);

  EXPECT_EQ(bus.submitTransfer(in), 0);
  EXPECT_EQ(bus.submitTransfer(in), usb::kErrorBusy);
  bus.advance(119);
  pump();
  EXPECT_EQ(inSeen.calls, 0);
  bus.advance(1);
  EXPECT_EQ(inSeen.calls, 0);
  pump();
  EXPECT_EQ(inSeen.calls, 1);
  EXPECT_EQ(inSeen.status, TransferStatus::Completed);
  EXPECT_EQ(inSeen.actualLength, 480);
  EXPECT_EQ(inSeen.thread, std::this_thread::get_id());

  // Nothing to complete: event handling returns after its timeout.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(bus.handleEventsTimeoutCompleted(context, 30, nullptr), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
}

TEST_F(OpenUnit, EachFaultShowsAsLibusbReportsIt) {
  ASSERT_EQ(startCommand(true), 4);

  // Short packet: a byte count not divisible by 4.
  bus.shortenNextPacket(6);
  ASSERT_EQ(bus.submitTransfer(in), 0);
  bus.advance(120);
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::Completed);
  EXPECT_EQ(inSeen.actualLength, 6);

  // Cancellation: our own stop.
  ASSERT_EQ(bus.submitTransfer(in), 0);
  EXPECT_EQ(bus.cancelTransfer(in), 0);
  EXPECT_EQ(bus.cancelTransfer(in), usb::kErrorNotFound);
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::Cancelled);
  EXPECT_EQ(inSeen.actualLength, 0);

  // A stalled IN endpoint stalls every IN transfer until the next start command.
  ASSERT_EQ(bus.submitTransfer(in), 0);
  bus.stallInEndpoint();
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::Stall);
  ASSERT_EQ(bus.submitTransfer(in), 0);
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::Stall);
  ASSERT_EQ(startCommand(true), 4);
  ASSERT_EQ(bus.submitTransfer(in), 0);
  bus.advance(120);
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::Completed);

  // Not streaming: an IN transfer times out after its 30 ms of the unit's clock.
  ASSERT_EQ(startCommand(false), 4);
  ASSERT_EQ(bus.submitTransfer(in), 0);
  const int callsBefore = inSeen.calls;
  bus.advance(1300);
  pump();
  EXPECT_EQ(inSeen.calls, callsBefore);
  bus.advance(30);
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::TimedOut);
  EXPECT_EQ(inSeen.actualLength, 0);

  // A refused start command moves 0 bytes.
  bus.refuseStartCommands(true);
  EXPECT_EQ(startCommand(true), usb::kErrorTimeout);
  bus.refuseStartCommands(false);
  EXPECT_EQ(startCommand(true), 4);
}

TEST_F(OpenUnit, UnplugEndsTransfersWithNoDeviceAndReplugNeedsANewOpening) {
  ASSERT_EQ(startCommand(true), 4);
  ASSERT_EQ(bus.submitTransfer(in), 0);
  bus.unplug();
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::NoDevice);
  EXPECT_EQ(inSeen.actualLength, 0);
  EXPECT_EQ(bus.submitTransfer(in), usb::kErrorNoDevice);
  EXPECT_EQ(bus.submitTransfer(out), usb::kErrorNoDevice);
  EXPECT_EQ(startCommand(true), usb::kErrorNoDevice);
  UsbDevice** list = nullptr;
  EXPECT_EQ(bus.getDeviceList(context, &list), 0);
  bus.freeDeviceList(list, true);
  EXPECT_EQ(bus.openDeviceWithVidPid(context, 0x0483, 0xA250), nullptr);

  bus.replug();
  EXPECT_EQ(startCommand(true), usb::kErrorNoDevice) << "the old handle stays dead";
  UsbDeviceHandle* fresh = bus.openDeviceWithVidPid(context, 0x0483, 0xA250);
  ASSERT_NE(fresh, nullptr);
  bus.close(handle);
  handle = fresh;
  fillBulkTransfer(in, handle, 0x81, inBuffer, 480, record, &inSeen, 30);
  ASSERT_EQ(bus.claimInterface(handle, 1), 0);
  EXPECT_EQ(startCommand(true), 4);
  ASSERT_EQ(bus.submitTransfer(in), 0);
  bus.advance(120);
  pump();
  EXPECT_EQ(inSeen.status, TransferStatus::Completed);
  EXPECT_EQ(inSeen.actualLength, 480);
}

TEST_F(OpenUnit, PacketsCarryTheLastFrameInTheHostWordFormat) {
  // Same seed, same frame: the bytes on the bus are the unit's samples word by word.
  emu::EmulatedDevice reference(1);
  ASSERT_NO_FATAL_FAILURE(startPlaying(reference));
  for (int p = 0; p < 3; ++p) {
    int32_t got[120], expected[120];
    ASSERT_NO_FATAL_FAILURE(nextPacket(got));
    reference.renderPacket(expected);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(got[i], static_cast<int32_t>(static_cast<uint32_t>(expected[i]) & 0xFFFFFF00u));
  }
}

TEST_F(OpenUnit, ReplayedPacketsGoOutOverAndOverAndAnEmptyListBringsTheModelBack) {
  emu::EmulatedDevice reference(1);
  ASSERT_NO_FATAL_FAILURE(startPlaying(reference));
  // Two packets and the start of a third (dropped: only whole packets replay).
  std::vector<int32_t> replayed(2 * 120 + 7);
  for (size_t n = 0; n < replayed.size(); ++n) replayed[n] = static_cast<int32_t>(0x01000000u * (n % 97) + 0x100u * n);
  bus.replayPackets(replayed);
  int32_t got[120], expected[120];
  for (int p = 0; p < 5; ++p) {
    ASSERT_NO_FATAL_FAILURE(nextPacket(got));
    for (int i = 0; i < 120; ++i) ASSERT_EQ(got[i], replayed[(p % 2) * 120 + i]) << p << " " << i;
  }
  bus.replayPackets({});
  ASSERT_NO_FATAL_FAILURE(nextPacket(got));
  reference.renderPacket(expected);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(got[i], static_cast<int32_t>(static_cast<uint32_t>(expected[i]) & 0xFFFFFF00u));
}

TEST(EmulatedBus, RealTimeClockDeliversAPacketEvery120SamplesWithoutDrift) {
  EmulatedTransport bus(EmulatedTransport::Options{EmulatedTransport::Clock::RealTime, 1, 0.0, 500});
  // The unit's clock starts with the first context, after this moment.
  const auto start = std::chrono::steady_clock::now();
  UsbContext* context = nullptr;
  ASSERT_EQ(bus.init(&context), 0);
  UsbDeviceHandle* h = bus.openDeviceWithVidPid(context, 0x0483, 0xA250);
  ASSERT_EQ(bus.claimInterface(h, 1), 0);
  auto command = wire::streamCommand(true);
  int moved = 0;
  ASSERT_EQ(bus.bulkTransfer(h, 0x01, command.data(), 4, &moved, 5), 0);
  const uint64_t clockAtCommand = bus.clockSamples();
  uint8_t buffer[480];
  Seen seen;
  UsbTransfer* in = bus.allocTransfer();
  fillBulkTransfer(in, h, 0x81, buffer, 480, record, &seen, 30);
  int packets = 0;
  while (std::chrono::steady_clock::now() - start < 300ms) {
    ASSERT_EQ(bus.submitTransfer(in), 0);
    bus.handleEventsTimeoutCompleted(context, 1000, nullptr);
    ASSERT_EQ(seen.status, TransferStatus::Completed);
    ++packets;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double clockSeconds = static_cast<double>(bus.clockSamples()) / 44100.0;
  // The unit's clock never runs ahead of real time and keeps up with it over the run (a loaded
  // machine may delay single packets, never the schedule); every packet it made was delivered,
  // waits in its small queue or was dropped because the host did not ask in time.
  EXPECT_LE(clockSeconds, elapsed + 120.0 / 44100.0);
  EXPECT_GE(clockSeconds, 0.5 * elapsed);
  const auto stats = bus.stats();
  const int64_t made = static_cast<int64_t>((bus.clockSamples() - clockAtCommand) / 120);
  EXPECT_LE(packets + stats.packetsDropped, made + 1);
  EXPECT_GE(packets + stats.packetsDropped + 4, made);
  bus.freeTransfer(in);
  bus.releaseInterface(h, 1);
  bus.close(h);
  bus.exit(context);
}

}  // namespace

namespace {

TEST(EmulatedBus, ALatePacketArrivesLateWhileTheClockKeepsItsSchedule) {
  EmulatedTransport bus(EmulatedTransport::Options{EmulatedTransport::Clock::RealTime, 1, 0.0, 0});
  MachinePauses pauses(bus);
  UsbContext* context = nullptr;
  ASSERT_EQ(bus.init(&context), 0);
  UsbDeviceHandle* h = bus.openDeviceWithVidPid(context, 0x0483, 0xA250);
  auto command = wire::streamCommand(true);
  int moved = 0;
  ASSERT_EQ(bus.bulkTransfer(h, 0x01, command.data(), 4, &moved, 5), 0);
  uint8_t buffer[480];
  Seen seen;
  UsbTransfer* in = bus.allocTransfer();
  fillBulkTransfer(in, h, 0x81, buffer, 480, record, &seen, 100);
  auto receive = [&] {
    EXPECT_EQ(bus.submitTransfer(in), 0);
    const auto asked = std::chrono::steady_clock::now();
    bus.handleEventsTimeoutCompleted(context, 1000, nullptr);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(seen.status, TransferStatus::Completed);
    // The observer hears of the pickup when the completion reaches this thread.
    const auto pickup = pauses.lastPickup();
    EXPECT_TRUE(pickup >= asked && pickup <= now);
    return now;
  };
  // A new start empties the unit's queue; the clock is then already waiting for the next packet
  // or about to, so the delay falls on one of the next two.
  bus.delayNextPacket(25ms);
  ASSERT_EQ(bus.bulkTransfer(h, 0x01, command.data(), 4, &moved, 5), 0);
  const uint64_t clockBefore = bus.clockSamples();
  auto previous = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{0};
  for (int k = 0; k < 3; ++k) {
    const auto now = receive();
    longest = std::max(longest, now - previous);
    previous = now;
  }
  EXPECT_GE(longest, 15ms); // 25 ms late, less the part of it the clock had already waited
  // The packets due meanwhile follow at once: the clock keeps its schedule.
  const auto limit = std::chrono::steady_clock::now() + 2s;
  while (bus.clockSamples() - clockBefore < 0.020 * 44100 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(1ms);
  EXPECT_GE(bus.clockSamples() - clockBefore, 0.020 * 44100);

  // Later than the transfer's timeout: the transfer ends empty, as libusb reports it.
  fillBulkTransfer(in, h, 0x81, buffer, 480, record, &seen, 30);
  bus.delayNextPacket(80ms);
  ASSERT_EQ(bus.bulkTransfer(h, 0x01, command.data(), 4, &moved, 5), 0);
  bool timedOut = false;
  for (int k = 0; k < 3 && !timedOut; ++k) {
    ASSERT_EQ(bus.submitTransfer(in), 0);
    bus.handleEventsTimeoutCompleted(context, 1000, nullptr);
    timedOut = seen.status == TransferStatus::TimedOut;
  }
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(seen.actualLength, 0);
  bus.freeTransfer(in);
  bus.close(h);
  bus.exit(context);
}

}  // namespace
