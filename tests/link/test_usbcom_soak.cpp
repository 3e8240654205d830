#include "UsbComFixture.h"

using namespace linktest;

namespace {

TEST(UsbComSoak, RecoversFromAHundredUnplugsInARow) {
  emu::EmulatedTransport bus{{emu::EmulatedTransport::Clock::RealTime, 3, 150.0, 800}};
  usbCom link{bus, quickTiming()};
  ASSERT_TRUE(link.startLinkThread());
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(eventually([&] { return link.streaming.load(); })) << "cycle " << i;
    const int before = link.historyWriteIndex.load();
    ASSERT_TRUE(eventually([&] { return link.historyWriteIndex.load() != before; })) << "cycle " << i;
    bus.unplug();
    ASSERT_TRUE(eventually([&] { return !link.streaming.load(); })) << "cycle " << i;
    bus.replug();
  }
  ASSERT_TRUE(eventually([&] { return link.streaming.load(); }));
  link.requestStop();
  ASSERT_TRUE(eventually([&] { return !link.linkThreadRunning(); }));
  expectNothingOpen(bus);
}

}  // namespace
