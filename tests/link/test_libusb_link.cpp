// The link through the real libusb, against the emulated unit behind umockdev: what the wire
// carries, the pacing, and the faults a real unit and a real system show.
#include "UsbComFixture.h"
#include "emu/usbfs/UsbfsUnit.h"
#include "link/LibusbTransport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

namespace {

using namespace linktest;
using emu::UsbfsUnit;

int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// The unit keeps its own pace, as a real one does: libusb times out an IN transfer that waits
// longer than 30 ms, whatever a test is doing.
struct LibusbLink : testing::Test {
  explicit LibusbLink(UsbLinkTiming timing = quickTiming(), UsbfsUnit::Clock clock = UsbfsUnit::Clock::RealTime)
      : unit(UsbfsUnit::Options{clock}), link(bus, timing) {}

  // Streaming, and `packets` more packets taken by the link.
  bool streamingWith(int packets) {
    if (!eventually([&] { return link.streaming(); })) return false;
    const int64_t before = unit.stats().packetsDelivered;
    return eventually([&] { return unit.stats().packetsDelivered >= before + packets; });
  }

  bool stop() {
    link.requestStop();
    return eventually([&] { return !link.linkThreadRunning(); });
  }

  // Nothing of the connection is left: no node open, no interface claimed, no URB in flight.
  void expectNothingOpen() {
    const auto s = unit.stats();
    EXPECT_EQ(s.openNodes, 0);
    EXPECT_EQ(s.claimedInterfaces, 0);
    EXPECT_EQ(s.urbsInFlight, 0);
  }

  UsbfsUnit unit;
  LibusbTransport bus;
  usbCom link;
};

TEST_F(LibusbLink, StartAndStopCommandsAreByteExactOnTheWire) {
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(streamingWith(5));
  EXPECT_EQ(link.linkStatus(), LinkStatus::Streaming);
  ASSERT_TRUE(stop());
  const auto messages = unit.outMessages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front(), (std::vector<uint8_t>{4, 0, 4, 1}));
  EXPECT_EQ(messages.back(), (std::vector<uint8_t>{4, 0, 4, 0}));
  EXPECT_EQ(unit.stats().device.startCommands, 1);
  EXPECT_EQ(unit.stats().device.stopCommands, 1);
  EXPECT_EQ(link.linkStatus(), LinkStatus::Off);
  expectNothingOpen();
}

// On the lockstep clock the test hands the unit every packet, as fast as the link takes them.
struct LibusbLinkLockstep : LibusbLink {
  LibusbLinkLockstep() : LibusbLink(quickTiming(), UsbfsUnit::Clock::Lockstep) {}
};

TEST_F(LibusbLinkLockstep, EveryPacketReleasesExactlyOneFrameInOrder) {
  constexpr int kPackets = 10000;
  constexpr int kBatch = 16;
  int nextId = 0;
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  for (int sent = 0; sent < kPackets; sent += kBatch) {
    // The engine stays ahead of the unit, so every packet has a new frame to release.
    while (queuedFrames(link) < link.frameCount() - 2) appendFrame(link, nextId++);
    ASSERT_EQ(unit.deliverPackets(kBatch), kBatch) << "after " << sent << " packets";
  }
  ASSERT_TRUE(eventually([&] { return unit.stats().device.frames == kPackets; })) << unit.stats().device.frames;
  EXPECT_EQ(tagOf(unit.lastSubFrame(5)), kPackets - 1);
  EXPECT_EQ(unit.stats().packetsDelivered, kPackets);
  ASSERT_TRUE(stop());
  expectNothingOpen();
}

// The arrival is heard through libusb's hotplug events: with a retry period of 2 s, a replug found
// by polling alone takes about 2 s, one heard a few milliseconds.
struct LibusbLinkReplug : LibusbLink {
  static UsbLinkTiming slowRetry() {
    UsbLinkTiming t = quickTiming();
    t.retryDelayMs = 2000;
    return t;
  }
  LibusbLinkReplug() : LibusbLink(slowRetry()) {}
};

TEST_F(LibusbLinkReplug, UnplugAndReplugWhileStreamingComesBackEveryTime) {
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(streamingWith(3));
  const int descriptors = openDescriptors();
  int heard = 0;  // rounds back within half the retry period
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    unit.unplug();
    ASSERT_TRUE(eventually([&] { return link.linkStatus() == LinkStatus::NoDevice; }));
    EXPECT_FALSE(link.streaming());
    EXPECT_EQ(unit.stats().openNodes, 0);
    const auto plugged = std::chrono::steady_clock::now();
    unit.plug();
    ASSERT_TRUE(eventually([&] { return link.streaming(); }));
    heard += std::chrono::steady_clock::now() - plugged < std::chrono::seconds(1);
    ASSERT_TRUE(streamingWith(3));
  }
  EXPECT_GE(heard, 15);  // a loaded machine may hold up a round or two
  // The unit's second device number brings its node and handler; umockdev's worker closes its end
  // of a closed node's connection a little later.
  EXPECT_TRUE(eventually([&] { return openDescriptors() <= descriptors + 2; })) << openDescriptors() - descriptors;
  ASSERT_TRUE(stop());
  expectNothingOpen();
}

TEST_F(LibusbLink, StalledInEndpointIsClearedOnceAndTheStreamGoesOn) {
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(streamingWith(3));
  unit.stallInEndpoint();
  ASSERT_TRUE(eventually([&] { return unit.stats().device.startCommands == 2; }));
  ASSERT_TRUE(streamingWith(20));
  const auto s = unit.stats();
  EXPECT_EQ(s.stallsReported, 1);
  EXPECT_EQ(s.clearHalts, 1);
  EXPECT_EQ(link.linkStatus(), LinkStatus::Streaming);
  ASSERT_TRUE(stop());
  expectNothingOpen();
}

TEST_F(LibusbLink, StartThatMovesNoBytesEndsTheLinkAndSaysSo) {
  unit.ignoreStartCommands(true);
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
  EXPECT_FALSE(link.streaming());
  EXPECT_EQ(link.linkStatus(), LinkStatus::NoAnswer);
  EXPECT_EQ(unit.stats().discards, 1);  // libusb took the start back after its 5 ms
  expectNothingOpen();
}

TEST_F(LibusbLink, InTransferThatTimesOutReconnectsAndStreamsAgain) {
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(streamingWith(3));
  // No packet within the transfer's 30 ms: libusb times the IN transfer out and the link starts over.
  unit.holdPackets(true);
  ASSERT_TRUE(eventually([&] { return unit.stats().device.startCommands >= 2; }));
  EXPECT_GE(unit.stats().discards, 1);
  unit.holdPackets(false);
  ASSERT_TRUE(streamingWith(20));
  EXPECT_LE(unit.stats().openNodes, 1);
  ASSERT_TRUE(stop());
  expectNothingOpen();
}

// A unit that is there but cannot be had: the link says why, keeps trying (closing the node between
// attempts), and streams once it may.
struct Unavailable {
  const char* name;
  void (UsbfsUnit::*fault)(bool);
  LinkStatus status;
};

struct LibusbLinkUnavailable : LibusbLink, testing::WithParamInterface<Unavailable> {};

TEST_P(LibusbLinkUnavailable, SaysWhyUntilTheUnitCanBeHad) {
  (unit.*GetParam().fault)(true);
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return link.linkStatus() == GetParam().status; }));
  EXPECT_FALSE(link.streaming());
  EXPECT_EQ(unit.stats().device.startCommands, 0);
  ASSERT_TRUE(eventually([&] { return unit.stats().openNodes == 0; }));
  (unit.*GetParam().fault)(false);
  ASSERT_TRUE(streamingWith(3));
  EXPECT_EQ(link.linkStatus(), LinkStatus::Streaming);
  ASSERT_TRUE(stop());
  expectNothingOpen();
}

INSTANTIATE_TEST_SUITE_P(Faults, LibusbLinkUnavailable,
                         testing::Values(Unavailable{"OpenRefused", &UsbfsUnit::refuseOpen, LinkStatus::NoPermission},
                                         Unavailable{"ClaimedElsewhere", &UsbfsUnit::claimedElsewhere,
                                                     LinkStatus::InUse}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
