// Wave tables from the handlers to an emulated unit through the plug-in's USB link.
#include "core/UsbWaveTablePort.h"

#include "../link/UsbComFixture.h"
#include "WavesPlug.h"

#include <algorithm>
#include <cstring>

using namespace linktest;

TEST(OscillatorWavesThroughTheLink, ALibraryLoadReachesTheUnitAsOneWaveTableMessage) {
  emu::EmulatedTransport bus{{emu::EmulatedTransport::Clock::Lockstep, 5, 0.0, 0}};
  usbCom link{bus, quickTiming()};
  ControlEngine engine;
  UsbWaveTablePort port(link, engine);
  WavesPlug plug(port);
  ASSERT_TRUE(link.startLinkThread());
  ASSERT_TRUE(eventually([&] { return link.streaming(); }));
  plug.handlers.serviceUploads(); // a fresh link gets every table
  ASSERT_EQ(bus.deliverPackets(2), 2);
  ASSERT_TRUE(eventually([&] { return !link.tablePending(0) && !link.tablePending(1); }));

  plug.handlers.loadTable(1, 10, false);
  EXPECT_TRUE(link.tablePending(1));
  EXPECT_EQ(0, std::memcmp(link.waveTableMessage(1) + 2, plug.waves.waveTable[1], 128));
  EXPECT_EQ(link.waveTableMessage(1)[0], 3);
  EXPECT_EQ(link.waveTableMessage(1)[1], 1);
  ASSERT_EQ(bus.deliverPackets(2), 2);
  EXPECT_TRUE(eventually([&] { return !link.tablePending(1); }));
  std::vector<emu::OutKind> kinds = bus.recentOutKinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), emu::OutKind::WaveTable), 4); // three at the start, one now
  EXPECT_TRUE(stopAndWait(link, bus));
}
