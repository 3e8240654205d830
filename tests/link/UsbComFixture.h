// A usbCom on an emulated synthesizer with short waits, and the helpers its tests share.
#pragma once

#include "emu/EmulatedTransport.h"
#include "link/usbCom.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>

namespace linktest {

using namespace std::chrono_literals;

inline UsbLinkTiming quickTiming() {
  UsbLinkTiming t;
  t.startDelayMs = 1;
  t.retryDelayMs = 20;
  t.stallDelayMs = 300;
  t.stopDelayMs = 5;
  t.destructorPollMs = 5;
  return t;
}

inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A frame whose sub-frame i carries `id` in oscillator 1's pitch and level words and i in
// oscillator 2's level, so that the unit's last sub-frames tell which frame and which sub-frame.
inline std::array<uint8_t, 112> taggedFrame(int id) {
  std::array<uint8_t, 112> f{};
  f[2] = 112;
  for (int i = 0; i < 6; ++i) {
    uint8_t* s = f.data() + 16 + 16 * i;
    const int pitch = id & 0xFFF, level = (id >> 12) & 0xFFF;
    s[0] = static_cast<uint8_t>(pitch >> 4);
    s[1] = static_cast<uint8_t>(((pitch & 0xF) << 4) | (0 >> 8));
    s[2] = 0;
    s[3] = 0;
    s[4] = static_cast<uint8_t>(level >> 8);
    s[5] = static_cast<uint8_t>(level & 0xFF);
    s[6] = static_cast<uint8_t>(i >> 4);
    s[7] = static_cast<uint8_t>((i & 0xF) << 4);
    s[15] = 50;
  }
  return f;
}

inline int tagOf(const emu::SubFrame& s) { return s.pitch[0] | (s.level[0] << 12); }

// The engine's part: write the next frame at frameWriteIndex and advance it.
inline void appendFrame(usbCom& link, int id) {
  const int slot = link.frameWriteIndex();
  link.writeFrame(slot, taggedFrame(id).data());
  link.setFrameWriteIndex((slot + 1) % link.frameCount());
}

inline int queuedFrames(const usbCom& link) {
  const int count = link.frameCount();
  return (link.frameWriteIndex() - link.frameReadIndex() + count) % count;
}

// Where the link wrote its last received sample, from its position.
inline int32_t sampleWriteIndex(const usbCom& link) {
  LinkPosition p;
  link.position(p);
  return p.sampleWriteIndex;
}

// Nothing left open on the bus and nothing freed or closed while in flight.
inline void expectNothingOpen(const emu::EmulatedTransport& bus) {
  const auto s = bus.stats();
  EXPECT_EQ(s.contexts, 0);
  EXPECT_EQ(s.handles, 0);
  EXPECT_EQ(s.transfers, 0);
  EXPECT_FALSE(s.interfaceClaimed);
  EXPECT_EQ(s.closedWithTransfersInFlight, 0);
  EXPECT_EQ(s.freedInFlight, 0);
  EXPECT_EQ(s.exitedWithOpenHandles, 0);
}

// Stops the link, keeping a lockstep unit's clock moving until the thread has ended.
inline bool stopAndWait(usbCom& link, emu::EmulatedTransport& bus) {
  link.requestStop();
  return eventually([&] {
    bus.advance(120);
    return !link.linkThreadRunning();
  });
}

// Unplugs and replugs a streaming real-time unit `times` times: the link must find it again each
// time, stream and receive, and leave nothing open once stopped.
inline void unplugAndReplug(int times, emu::EmulatedTransport::Options options) {
  emu::EmulatedTransport bus{options};
  usbCom link{bus, quickTiming()};
  ASSERT_TRUE(link.startLinkThread());
  for (int i = 0; i < times; ++i) {
    ASSERT_TRUE(eventually([&] { return link.streaming(); })) << "cycle " << i;
    const int before = link.historyWriteIndex();
    ASSERT_TRUE(eventually([&] { return link.historyWriteIndex() != before; })) << "cycle " << i;
    bus.unplug();
    ASSERT_TRUE(eventually([&] { return !link.streaming(); })) << "cycle " << i;
    bus.replug();
  }
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  link.requestStop();
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
  expectNothingOpen(bus);
}

}  // namespace linktest
