// The tuner measures an emulated unit through the real link: frames out through usbCom, packets
// back through the history ring, with the unit's clock advanced in lockstep by the tuner's waits.
#include "../link/UsbComFixture.h"

#include "core/UsbTuningLink.h"

#include <cmath>

using namespace linktest;

namespace {

// The plug-in's tuning link, except that the tuner's waits move the unit's lockstep clock.
class LockstepTuningLink : public UsbTuningLink {
public:
  LockstepTuningLink(usbCom& link, emu::EmulatedTransport& bus) : UsbTuningLink(link), bus_(bus) {}
  void wait(int ms) override { bus_.deliverPackets(ms * 44100 / 1000 / 120 + 1); }

private:
  emu::EmulatedTransport& bus_;
};

TEST(TuningEndToEnd, TunerFindsTheUnitsTrueFrequenciesAndPulseWidthWindow) {
  for (uint64_t seed : {2u, 9u}) {
    emu::EmulatedTransport bus{{emu::EmulatedTransport::Clock::Lockstep, seed, 0.0, 0}};
    usbCom link{bus, quickTiming()};
    ASSERT_TRUE(link.startLinkThread());
    ASSERT_TRUE(eventually([&] { return link.streaming.load(); }));
    LockstepTuningLink port(link, bus);
    Tuner tuner;
    tuner.link = &port;
    ASSERT_TRUE(tuner.run());

    const emu::OstrelUnit& unit = bus.unit();
    for (int o = 0; o < 3; ++o) {
      int measured = 0;
      for (int j = 0; j < TuningData::kSlots && 75 * j < 2048; ++j) {
        const double truth = unit.frequency(o, 75 * j);
        const double f = tuner.data.table[o][j];
        if (truth < 25.0 || f == 0.0) continue;
        EXPECT_NEAR(1200.0 * std::log2(f / truth), 0.0, 3.0) << "seed " << seed << " osc " << o << " code " << 75 * j;
        ++measured;
      }
      EXPECT_GE(measured, 20) << "osc " << o;
    }
    // The sweeps find the first step of 0.01 inside the unit's window, and the last one.
    const double low = tuner.data.pulseWidthLow, high = low + tuner.data.pulseWidthRange;
    EXPECT_GE(static_cast<int>(low * 512) / 512.0, unit.pulseWidthLow);
    EXPECT_LT(static_cast<int>((low - 0.01) * 512) / 512.0, unit.pulseWidthLow);
    EXPECT_LE(static_cast<int>(high * 512) / 512.0, unit.pulseWidthHigh);
    EXPECT_GT(static_cast<int>((high + 0.01) * 512) / 512.0, unit.pulseWidthHigh);
    EXPECT_TRUE(stopAndWait(link, bus));
  }
}

}  // namespace
