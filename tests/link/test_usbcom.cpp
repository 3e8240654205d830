#include "UsbComFixture.h"

#include "../support/ThreadsRefused.h"
#include "core/UsbComPorts.h"
#include "link/LibusbTransport.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace linktest;
using emu::EmulatedTransport;
using emu::OutKind;

namespace {

EmulatedTransport::Options lockstep() { return {EmulatedTransport::Clock::Lockstep, 1, 0.0, 0}; }
EmulatedTransport::Options realTime() { return {EmulatedTransport::Clock::RealTime, 1, 0.0, 0}; }

struct LockstepLink : ::testing::Test {
  EmulatedTransport bus{lockstep()};
  usbCom link{bus, quickTiming()};

  void SetUp() override {
    ASSERT_TRUE(link.startLinkThread());
    ASSERT_TRUE(eventually([&] { return link.streaming(); }));
    ASSERT_TRUE(bus.waitForInRequest(5000ms));
  }
  void TearDown() override {
    EXPECT_TRUE(stopAndWait(link, bus));
    expectNothingOpen(bus);
  }
  // One packet; returns once the link has answered it (its frame sent, the audio transfer back).
  void packet() {
    ASSERT_EQ(bus.deliverPackets(1), 1);
    ASSERT_TRUE(bus.waitForInRequest(5000ms));
  }
};

TEST_F(LockstepLink, EachPacketReleasesExactlyOneFrameInOrder) {
  // The engine keeps a few frames queued; the unit must see 0, 1, 2, ... with none skipped or
  // repeated, one per packet.
  int written = 0;
  for (int k = 0; k < 10000; ++k) {
    while (queuedFrames(link) < 4) appendFrame(link, written++);
    packet();
    ASSERT_EQ(tagOf(bus.lastSubFrame(5)), k) << "packet " << k;
  }
  EXPECT_EQ(bus.stats().device.frames, 10000);
  EXPECT_EQ(sampleWriteIndex(link), (10000 * 120) % usbCom::kInitialSampleRingLength);
  EXPECT_EQ(link.historyWriteIndex(), (10000 * 120) % usbCom::kHistoryLength);
}

TEST_F(LockstepLink, TheNewestSlotRepeatsWithItsThirdControlSampleOverTheFirstTwo) {
  appendFrame(link, 7);
  packet();
  for (int repeat = 0; repeat < 3; ++repeat) {
    packet();
    EXPECT_EQ(tagOf(bus.lastSubFrame(0)), 7);
    const int expected[6] = {2, 2, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bus.lastSubFrame(i).level[1], expected[i]) << "sub-frame " << i;
  }
  EXPECT_EQ(link.frameReadIndex(), 0);
  appendFrame(link, 8);
  packet();
  packet();
  EXPECT_EQ(tagOf(bus.lastSubFrame(0)), 8);
  EXPECT_EQ(bus.lastSubFrame(0).level[1], 0);
}

TEST_F(LockstepLink, NeverWrittenSlotsGoOutAsZeroLengthPackets) {
  for (int k = 0; k < 5; ++k) packet();
  const auto stats = bus.stats();
  EXPECT_EQ(stats.device.frames, 0);
  EXPECT_EQ(stats.device.emptyMessages, 5);
  EXPECT_EQ(link.frameReadIndex(), 5);
}

TEST_F(LockstepLink, ReadIndexStaysAtTheLastSlotWhenTheWriteIndexWrappedToZero) {
  for (int id = 0; id < link.frameCount(); ++id) appendFrame(link, id);
  EXPECT_EQ(link.frameWriteIndex(), 0);
  while (link.frameReadIndex() != link.frameCount() - 1) packet();
  for (int k = 0; k < 3; ++k) {
    packet();
    EXPECT_EQ(link.frameReadIndex(), link.frameCount() - 1);
    EXPECT_EQ(tagOf(bus.lastSubFrame(5)), link.frameCount() - 1);
  }
}

TEST_F(LockstepLink, ShortPacketsKeepWholeWordsOnly) {
  bus.shortenNextPacket(6);
  packet();
  EXPECT_EQ(sampleWriteIndex(link), 1);
  EXPECT_EQ(link.historyWriteIndex(), 1);
  packet();
  EXPECT_EQ(sampleWriteIndex(link), 121);
  int32_t newest[121];
  link.copyNewestSamples(newest, 121);
  for (int i = 0; i < 121; ++i) EXPECT_EQ(newest[i], link.sampleRing()[i]);
}

TEST_F(LockstepLink, PendingWaveTablesGoOutJustBeforeTheFrameOfTheirSlot) {
  for (int id = 0; id < 4; ++id) appendFrame(link, id);
  uint8_t table[128];
  for (int i = 0; i < 128; ++i) table[i] = static_cast<uint8_t>(i);
  link.queueWaveTable(0, table);
  link.queueWaveTable(2, table);
  link.markFrameCarriesTables(2);
  packet();
  packet();
  EXPECT_EQ(bus.stats().device.waveTables, 0);
  EXPECT_TRUE(link.tablePending(0));
  packet();  // slot 2
  const auto kinds = bus.recentOutKinds();
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds[kinds.size() - 3], OutKind::WaveTable);
  EXPECT_EQ(kinds[kinds.size() - 2], OutKind::WaveTable);
  EXPECT_EQ(kinds.back(), OutKind::Frame);
  EXPECT_EQ(tagOf(bus.lastSubFrame(0)), 2);
  packet();
  EXPECT_FALSE(link.tablePending(0));
  EXPECT_FALSE(link.tablePending(2));
  EXPECT_FALSE(link.frameCarriesTables(2));
  EXPECT_EQ(bus.stats().device.waveTables, 2);
}

// The unit's own delay, measured: a frame that switches oscillator 1 on is heard from the first
// sample of the packet after the one whose arrival released it, plus the unit's own delay, which
// the aligner counts in every round trip (the emulated unit's is within a sample: its filter's).
TEST_F(LockstepLink, TheUnitPlaysAFrameFromTheNextPacketOnAfterItsOwnDelay) {
  auto frame = [](int level) {
    std::array<ControlRecord, 6> records{};
    for (auto& r : records) {
      r.pitch = {1000, 2048, 2048};
      r.level = {static_cast<uint16_t>(level), 0, 0};
      r.pulseWidth = 200;
      r.cutoff = 1180;
      r.masterLevel = 512;
      r.switchWord = 1; // oscillator 1 square
      r.resonance = 50;
    }
    ControlFrame bytes;
    packFrame(records.data(), bytes);
    return bytes;
  };
  auto append = [&](const ControlFrame& bytes) {
    const int slot = link.frameWriteIndex();
    link.writeFrame(slot, bytes.data());
    link.setFrameWriteIndex((slot + 1) % link.frameCount());
  };
  for (int k = 0; k < 4; ++k) append(frame(0));
  append(frame(512)); // the fifth frame, released by the fifth packet
  for (int k = 0; k < 3; ++k) append(frame(512));
  int32_t released = 0;
  for (int k = 0; k < 7; ++k) {
    packet();
    if (k == 4) released = sampleWriteIndex(link);
  }
  // The square's full swing is about 0.62 of full scale: half way up is its onset.
  const int32_t* ring = link.sampleRing();
  int onset = -1;
  for (int i = 0; i < 240 && onset < 0; ++i)
    if (std::abs(ring[released + i] / 2147483648.0) > 0.31) onset = i;
  EXPECT_EQ(onset, static_cast<int>(AudioAligner::kUnitDelay));
  for (int i = 0; i < onset; ++i) EXPECT_LT(std::abs(ring[released + i] / 2147483648.0), 0.31) << i;
}

TEST_F(LockstepLink, EnginePortWritesTheFramesTheUnitPlaysAndTheAlignerSeesTheRings) {
  UsbFrameRing ring(link);
  EXPECT_TRUE(ring.streaming());
  for (int id = 0; id < 3; ++id) {
    const auto bytes = taggedFrame(100 + id);
    ControlFrame frame;
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    ring.writeFrame(ring.frameWriteIndex(), frame);
    ring.setFrameWriteIndex((ring.frameWriteIndex() + 1) % ring.frameCount());
  }
  ring.setFrameCarriesTables(1);
  for (int id = 0; id < 3; ++id) {
    packet();
    EXPECT_EQ(tagOf(bus.lastSubFrame(5)), 100 + id);
  }
  EXPECT_FALSE(link.frameCarriesTables(1));
  const AlignerLinkState state = alignerLinkState(link);
  EXPECT_EQ(state.sampleRing, link.sampleRing());
  EXPECT_EQ(state.position.sampleWriteIndex, 360);
  EXPECT_EQ(state.sampleRingLength, 1024);
  EXPECT_EQ(state.frameCount, ring.frameCount());
  EXPECT_EQ(state.frameWriteIndex, 3);
  EXPECT_EQ(state.position.frameReadIndex, 2);
}

// The audio thread asks the link to drop frames while packets arrive on the link thread, which
// alone moves the frame read index: every frame written is sent or dropped exactly once, however
// the two threads meet, and the position the audio thread takes is always one piece.
TEST(UsbComFrameSkips, AreAppliedByTheLinkWhilePacketsArrive) {
  EmulatedTransport bus{lockstep()};
  usbCom link{bus, quickTiming()};
  // 60 packets of samples and 60 slots: in a position taken in one piece the packets received
  // and the frames released or dropped agree.
  double read = 0.0;
  link.resizeBuffers(30 * 120, read);
  ASSERT_TRUE(link.resizeFrameRing(60));
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  ASSERT_TRUE(bus.waitForInRequest(5000ms));
  int written = 0;
  while (queuedFrames(link) < 20) appendFrame(link, written++);
  const int64_t packetsBefore = bus.stats().packetsDelivered;

  auto unsent = [&](const LinkPosition& p) {
    return (link.frameWriteIndex() - p.frameReadIndex + 60) % 60 - static_cast<int>(link.skipsRequested() - p.skipsApplied);
  };
  // The unit plays only while four frames are left after the skips asked for, so no slot goes twice.
  std::atomic<bool> stop{false};
  std::thread unit([&] {
    LinkPosition p;
    while (!stop.load()) {
      link.position(p);
      if (unsent(p) >= 4) bus.deliverPackets(1, 1000ms);
      else std::this_thread::yield();
    }
  });
  uint32_t requested = 0;
  int inconsistent = 0;
  LinkPosition first;
  ASSERT_TRUE(link.position(first));
  const int distance = (first.sampleWriteIndex / 120 - first.frameReadIndex + 60) % 60;
  for (int round = 0; requested < 3000 || bus.stats().packetsDelivered - packetsBefore < 3000; ++round) {
    LinkPosition p;
    if (!link.position(p)) continue;
    if ((p.sampleWriteIndex / 120 - p.frameReadIndex + static_cast<int>(p.skipsApplied) + 120) % 60 != distance)
      ++inconsistent;
    int left = unsent(p);
    for (; left < 24 && (link.frameWriteIndex() - p.frameReadIndex + 60) % 60 < 50; ++left)
      appendFrame(link, written++);
    if (left > 14) {
      const int skip = 1 + round % 3;
      link.requestFrameSkip(skip);
      requested += static_cast<uint32_t>(skip);
    }
  }
  stop = true;
  unit.join();
  // One more packet deals with the last requests.
  ASSERT_EQ(bus.deliverPackets(1), 1);
  ASSERT_TRUE(bus.waitForInRequest(5000ms));
  LinkPosition last;
  ASSERT_TRUE(link.position(last));
  EXPECT_EQ(last.skipsApplied, requested);
  EXPECT_FALSE(last.resending);
  EXPECT_EQ(inconsistent, 0);
  const int64_t packets = bus.stats().packetsDelivered - packetsBefore;
  // Released by a packet or dropped: together all but those still queued.
  const int queued = (link.frameWriteIndex() - last.frameReadIndex + 60) % 60;
  EXPECT_EQ(packets + requested, written - queued);
  EXPECT_TRUE(stopAndWait(link, bus));
  expectNothingOpen(bus);
}

// A skip asked for while the link thread is between taking the frame read index and moving it
// on (here: as the unit takes the frame) is not lost: only the link thread moves the index.
TEST_F(LockstepLink, ASkipAskedForWhileTheLinkSendsAFrameIsNotLost) {
  for (int id = 0; id < 10; ++id) appendFrame(link, id);
  int framesSeen = 0;
  bus.observeOutMessages([&](OutKind kind) {
    if (kind == OutKind::Frame && ++framesSeen == 3) link.requestFrameSkip(2);
  });
  std::vector<int> played;
  for (int k = 0; k < 6; ++k) {
    packet();
    played.push_back(tagOf(bus.lastSubFrame(5)));
  }
  bus.observeOutMessages(nullptr);
  EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 5, 6, 7}));
}

// A dropped slot that was to carry the pending wave tables hands them on to the frame sent instead.
TEST_F(LockstepLink, WaveTablesOfDroppedSlotsGoWithTheFrameSentInstead) {
  for (int id = 0; id < 6; ++id) appendFrame(link, id);
  uint8_t table[128] = {};
  link.queueWaveTable(1, table);
  link.markFrameCarriesTables(1);
  link.requestFrameSkip(3); // slots 0, 1 and 2
  packet();
  EXPECT_EQ(tagOf(bus.lastSubFrame(0)), 3);
  const auto kinds = bus.recentOutKinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2], OutKind::WaveTable);
  EXPECT_EQ(kinds.back(), OutKind::Frame);
  EXPECT_FALSE(link.frameCarriesTables(1));
  // Never past the newest frame: the rest of a larger request is dropped.
  link.requestFrameSkip(10);
  packet();
  EXPECT_EQ(tagOf(bus.lastSubFrame(5)), 5);
  LinkPosition p;
  ASSERT_TRUE(link.position(p));
  EXPECT_TRUE(p.resending);
  EXPECT_EQ(p.skipsApplied, 13u);
}

TEST(UsbComRings, GrowWithTheBlockSizeOnly) {
  EmulatedTransport bus{lockstep()};
  usbCom link{bus, quickTiming()};
  EXPECT_EQ(link.sampleRingLength(), 1024);
  EXPECT_EQ(link.frameCount(), 32);
  double read = 0.0;
  EXPECT_FALSE(link.resizeBuffers(512, read));
  EXPECT_TRUE(link.resizeBuffers(1024, read));
  EXPECT_EQ(link.sampleRingLength(), 2048);
  EXPECT_EQ(link.frameCount(), 52);
  EXPECT_FALSE(link.resizeBuffers(512, read));
  EXPECT_EQ(link.frameCount(), 52);

  usbCom other{bus, quickTiming()};
  ASSERT_TRUE(other.startLinkThread());
  ASSERT_TRUE(eventually([&] { return other.streaming(); }));
  for (int id = 0; id < 30; ++id) appendFrame(other, id);
  ASSERT_EQ(bus.deliverPackets(29), 29);
  // The link thread moves the index once it has taken the last packet.
  EXPECT_TRUE(eventually([&] { return other.frameReadIndex() == 29; }));
  // A block that needs fewer frames than the ring holds keeps its slots: the link thread's read
  // index stays where the link thread put it.
  EXPECT_TRUE(other.resizeBuffers(513, read));
  EXPECT_EQ(other.sampleRingLength(), 1026);
  EXPECT_EQ(other.frameCount(), 32);
  EXPECT_EQ(other.frameWriteIndex(), 30);
  EXPECT_EQ(other.frameReadIndex(), 29);
  for (int slot = 0; slot < 32; ++slot) EXPECT_EQ(other.frameSlotLength(slot), 0);
  EXPECT_FALSE(other.resizeFrameRing(16)) << "the running link may hold a slot of the ring";
  EXPECT_EQ(other.frameCount(), 32);
  EXPECT_TRUE(stopAndWait(other, bus));
  EXPECT_TRUE(other.resizeFrameRing(16));
  EXPECT_EQ(other.frameCount(), 16);
  EXPECT_EQ(other.frameReadIndex(), 0);
  EXPECT_EQ(other.frameWriteIndex(), 0);
}

TEST_F(LockstepLink, AGrownSampleRingKeepsTheReceivedAudioAndTheReadDistance) {
  for (int k = 0; k < 10; ++k) {
    appendFrame(link, 0x7FF + 40 * k); // a pitch and a level, so that the unit plays
    packet();
  }
  const int old = link.sampleRingLength();
  double read = sampleWriteIndex(link) - 300.25 + old;
  if (read >= old) read -= old;
  std::vector<int32_t> newest(old);
  link.copyNewestSamples(newest.data(), old);
  ASSERT_NE(std::count(newest.begin(), newest.end(), 0), old) << "the unit played nothing";

  // The samples keep their indices in the larger ring, so the link thread's write index (its
  // own) stays true without being rewritten.
  const int written = sampleWriteIndex(link);
  ASSERT_TRUE(link.resizeBuffers(old, read));
  ASSERT_EQ(link.sampleRingLength(), 2 * old);
  EXPECT_EQ(sampleWriteIndex(link), written);
  auto grown = [&](int i) { return link.sampleRing()[(i + 2 * old) % (2 * old)]; };
  for (int k = 0; k < old; ++k) ASSERT_EQ(grown(written - old + k), newest[k]) << k;
  double behind = written - read;
  if (behind < 0.0) behind += 2 * old;
  EXPECT_DOUBLE_EQ(behind, 300.25);

  // Reception goes on after the kept samples.
  packet();
  link.copyNewestSamples(newest.data(), 120);
  for (int k = 0; k < 120; ++k) ASSERT_EQ(grown(written + k), newest[k]) << k;
}

TEST(UsbComRings, GrowSafelyWhileTheUnitStreams) {
  EmulatedTransport bus{realTime()};
  usbCom link{bus, quickTiming()};
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  // The audio thread's part: frames written and the rings grown, all while the link thread
  // receives packets and sends slots.
  int id = 0;
  double read = 0.0;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 3; ++k) appendFrame(link, id++);
    link.resizeBuffers(600 + 40 * round, read);
    std::this_thread::sleep_for(2ms);
    ASSERT_LT(link.frameReadIndex(), link.frameCount());
    ASSERT_LT(sampleWriteIndex(link), link.sampleRingLength());
  }
  const int before = link.historyWriteIndex();
  ASSERT_TRUE(eventually([&] { return link.historyWriteIndex() != before; }));
  EXPECT_TRUE(link.streaming());
  link.requestStop();
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
  expectNothingOpen(bus);
}

TEST(UsbComLink, StallDelaysTheRestart) {
  EmulatedTransport bus{realTime()};
  usbCom link{bus, quickTiming()};
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  const auto stalled = std::chrono::steady_clock::now();
  bus.stallInEndpoint();
  ASSERT_TRUE(eventually([&] { return !link.streaming(); }));
  EXPECT_TRUE(link.stallSeen());
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  EXPECT_FALSE(link.stallSeen());
  EXPECT_GE(std::chrono::steady_clock::now() - stalled, std::chrono::milliseconds(quickTiming().stallDelayMs));
  EXPECT_EQ(bus.stats().device.startCommands, 2);

  // A loss without a stall restarts without that wait.
  const int64_t starts = bus.stats().device.startCommands;
  bus.unplug();
  ASSERT_TRUE(eventually([&] { return !link.streaming(); }));
  bus.replug();
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  EXPECT_EQ(bus.stats().device.startCommands, starts + 1);
  link.requestStop();
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
  expectNothingOpen(bus);
}

TEST(UsbComLink, RefusedStartEndsTheThreadUntilStartedAgain) {
  EmulatedTransport bus{realTime()};
  usbCom link{bus, quickTiming()};
  bus.refuseStartCommands(true);
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
  EXPECT_FALSE(link.streaming());
  expectNothingOpen(bus);

  bus.refuseStartCommands(false);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(link.streaming()) << "the link stays down by itself";
  ASSERT_TRUE(link.startLinkThread());
  EXPECT_FALSE(link.startLinkThread()) << "one thread at a time";
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  link.requestStop();
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
  expectNothingOpen(bus);
}

TEST(UsbComLink, StoppingSendsTheStopCommandAndLeavesNothingOpen) {
  EmulatedTransport bus{realTime()};
  {
    usbCom link{bus, quickTiming()};
    ASSERT_TRUE(link.startLinkThread());
    ASSERT_TRUE(eventually([&] { return link.streaming(); }));
    ASSERT_TRUE(eventually([&] { return link.historyWriteIndex() > 240; }));
    link.requestStop();
    ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
    EXPECT_FALSE(link.streaming());
    EXPECT_FALSE(link.opened());
    const auto kinds = bus.recentOutKinds();
    EXPECT_EQ(kinds.back(), OutKind::StreamStop);
    expectNothingOpen(bus);

    // The destructor of a streaming link stops it and waits for the thread.
    ASSERT_TRUE(link.startLinkThread());
    ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  }
  EXPECT_EQ(bus.stats().device.stopCommands, 2);
  expectNothingOpen(bus);
}

TEST(UsbComLink, WithoutADeviceItKeepsSearchingAndStopsWithinOneRetry) {
  EmulatedTransport bus{realTime()};
  bus.unplug();
  usbCom link{bus, quickTiming()};
  ASSERT_TRUE(link.startLinkThread());
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(link.streaming());
  EXPECT_TRUE(link.linkThreadRunning());
  link.requestStop();
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }, 2000ms));
  expectNothingOpen(bus);
}

TEST(UsbComLink, WithoutAnyUsbDeviceOpenReportsNotFound) {
  LibusbTransport bus;
  usbCom link{bus, quickTiming()};
  EXPECT_LT(link.openDevice(), 0);
  EXPECT_FALSE(link.opened());
}

TEST(UsbComLink, RecoversFromUnplugAndReplugByItself) { unplugAndReplug(10, realTime()); }

}  // namespace

// Where the system refuses real-time scheduling (no rights to it), the link says so once and
// streams with normal scheduling. In a child process: the message is said once per process.
TEST(UsbComLink, RefusedRealTimeSchedulingIsSaidAndTheLinkStreamsAnyway) {
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    if (!refuseSystemCalls({SYS_sched_setscheduler, SYS_sched_setparam, SYS_sched_setattr}, EPERM)) ::_exit(77);
    EmulatedTransport bus{realTime()};
    usbCom link{bus, quickTiming()}; // asks for SCHED_FIFO priority 3
    bool streamed = link.startLinkThread() && eventually([&] { return link.streaming(); });
    const int before = link.historyWriteIndex();
    streamed = streamed && eventually([&] { return link.historyWriteIndex() != before; });
    link.requestStop();
    streamed = streamed && eventually([&] { return !link.linkThreadRunning(); });
    std::fflush(stdout);
    ::_exit(streamed ? 0 : 1);
  }
  ::close(output[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  ::close(output[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "seccomp is not available here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the link did not stream";
  EXPECT_EQ(said, "USB link runs without real-time scheduling (Operation not permitted)\n");
}
