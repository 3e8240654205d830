/*
 * Runs the fixture's unplug-and-replug soak a hundred times on the real-time clock.
 */
#include "UsbComFixture.h"

using namespace linktest;

namespace {

TEST(UsbComSoak, RecoversFromAHundredUnplugsInARow) {
  unplugAndReplug(100, {emu::EmulatedTransport::Clock::RealTime, 3, 150.0, 800});
}

}  // namespace
