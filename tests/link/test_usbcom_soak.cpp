#include "UsbComFixture.h"

using namespace linktest;

namespace {

TEST(UsbComSoak, RecoversFromAHundredUnplugsInARow) {
  emu::EmulatedTransport bus{{emu::EmulatedTransport::Clock::RealTime, 3, 150.0, 800}};
  usbCom link{bus, quickTiming()};
  ASSERT_TRUE(link.startLinkThread());
  for (int i = 0; i < 100; ++i) {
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

}  // namespace
