// The machine's pauses as the real-time emulated unit sees them. A virtual machine over its share
// of the processor stops for up to 100 ms: the unit's clock thread then produces packets after
// their moment (a real unit is never late), or the host's link thread takes them late. A test
// counts both as the machine's pauses, apart from what the link itself does.
#pragma once

#include "emu/EmulatedTransport.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class MachinePauses final : public emu::EmulatedTransport::TimingObserver {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // How late the machine may run the unit's clock or the link thread before it counts as a pause.
  static constexpr std::chrono::milliseconds kLateAfter{3};

  explicit MachinePauses(emu::EmulatedTransport& bus) : bus_(bus), lastPickup_(now().time_since_epoch().count()) {
    bus_.observeTiming(this);
  }
  ~MachinePauses() override { bus_.observeTiming(nullptr); }
  MachinePauses(const MachinePauses&) = delete;
  MachinePauses& operator=(const MachinePauses&) = delete;

  void ticked(TimePoint due) override {
    if (now() - due > kLateAfter) lateTicks_.fetch_add(1, std::memory_order_relaxed);
  }
  void packetTaken(TimePoint made) override {
    const TimePoint taken = now();
    lastPickup_.store(taken.time_since_epoch().count(), std::memory_order_relaxed);
    if (taken - made > kLateAfter) latePickups_.fetch_add(1, std::memory_order_relaxed);
  }

  // Packets the clock thread produced, and the link thread took, more than kLateAfter late.
  int64_t lateTicks() const { return lateTicks_.load(std::memory_order_relaxed); }
  int64_t latePickups() const { return latePickups_.load(std::memory_order_relaxed); }
  // When the link thread last took a packet (from the watch's start on). While the machine pauses
  // the clock or that thread no packet arrives, and the late ones are counted only once it runs.
  TimePoint lastPickup() const { return TimePoint(TimePoint::duration(lastPickup_.load(std::memory_order_relaxed))); }

private:
  static TimePoint now() { return std::chrono::steady_clock::now(); }

  emu::EmulatedTransport& bus_;
  std::atomic<int64_t> lateTicks_{0};
  std::atomic<int64_t> latePickups_{0};
  std::atomic<TimePoint::rep> lastPickup_;
};
