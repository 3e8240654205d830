// The link thread under load: two busy loops keep both cores of a small machine busy while the
// real-time emulated unit streams. With real-time scheduling the link takes every packet; the
// figures of a run without it are printed beside, for comparison.
#include "UsbComFixture.h"
#include "../support/MachinePauses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace linktest;

// Figures of one loaded run, counted over the measured window only.
struct LoadedRun {
  int64_t packets = 0;
  int64_t dropped = 0;
  int64_t lateTicks = 0;
};

// Fresh real-time emulated bus and link per call, so the two runs share no state. A link that
// never streams leaves every figure at zero.
LoadedRun streamUnderLoad(int priority, double seconds) {
  emu::EmulatedTransport bus(emu::EmulatedTransport::Options{emu::EmulatedTransport::Clock::RealTime});
  UsbLinkTiming timing = quickTiming();
  // The caller passes 0 for the run it labels normal.
  timing.realtimePriority = priority;
  usbCom link(bus, timing);
  MachinePauses pauses(bus);
  std::atomic<bool> spin{true};
  std::vector<std::thread> loops;
  for (int i = 0; i < 2; ++i)
    loops.emplace_back([&] {
      // volatile keeps the optimizer from removing the loop, so each thread really holds a core.
      volatile uint64_t n = 0;
      while (spin.load(std::memory_order_relaxed)) n = n + 1;
    });
  LoadedRun run;
  if (link.startLinkThread() && eventually([&] { return link.streaming(); })) {
    // Snapshots before and after the sleep keep the packets of start-up out of the figures.
    const auto before = bus.stats();
    const int64_t lateBefore = pauses.lateTicks();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto after = bus.stats();
    run = {after.packetsDelivered - before.packetsDelivered, after.packetsDropped - before.packetsDropped,
           pauses.lateTicks() - lateBefore};
  }
  spin = false;
  for (auto& t : loops) t.join();
  link.requestStop();
  eventually([&] { return !link.linkThreadRunning(); });
  return run;
}

TEST(LinkScheduling, RealTimeLinkThreadTakesEveryPacketUnderLoad) {
  // Length of the window in seconds, 20 unless the environment variable gives another.
  const double seconds = std::getenv("OSTREL_SCHEDULING_SECONDS") ? std::atof(std::getenv("OSTREL_SCHEDULING_SECONDS")) : 20.0;
  const LoadedRun plain = streamUnderLoad(0, seconds);
  const LoadedRun fifo = streamUnderLoad(UsbLinkTiming{}.realtimePriority, seconds);
  // The percentage is dropped over all packets: 2 dropped beside 998 taken prints 0.200 %; a run
  // with no packets prints 0.
  for (auto [name, run] : {std::pair{"normal", plain}, std::pair{"SCHED_FIFO", fifo}})
    std::printf("%-10s packets %lld dropped %lld (%.3f %%) unit ticks late %lld\n", name,
                static_cast<long long>(run.packets), static_cast<long long>(run.dropped),
                run.packets ? 100.0 * static_cast<double>(run.dropped) / static_cast<double>(run.packets + run.dropped) : 0.0,
                static_cast<long long>(run.lateTicks));
  // Only the SCHED_FIFO run is checked; the normal run is printed for comparison.
  ASSERT_GT(fifo.packets, 0);
  EXPECT_EQ(fifo.dropped, 0);
}

}  // namespace
