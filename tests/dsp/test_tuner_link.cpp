// Tuning runs through the plug-in's USB link on an emulated unit whose clock the tuner's waits move.
#include "core/UsbTuningLink.h"

#include "../link/UsbComFixture.h"
#include "TunerJudge.h"

#include <cstring>

using namespace linktest;

namespace {

// A UsbTuningLink whose time moves only when the tuner waits: it logs each record and, in wait(),
// hands the link thread the packets that span that time.
class LockstepTuningLink : public UsbTuningLink {
public:
  LockstepTuningLink(usbCom& link, emu::EmulatedTransport& bus) : UsbTuningLink(link), bus(bus) {}
  void fillFrames(const TuningRecord& record) override {
    sent.push_back(record);
    UsbTuningLink::fillFrames(record);
  }
  // The packets of `ms` milliseconds, each taken in by the link thread.
  void wait(int ms) override {
    // Waits for the link to notice the unplug, so no packets are delivered after it.
    if (--waitsBeforeUnplug == 0) {
      bus.unplug();
      EXPECT_TRUE(eventually([&] { return !link.streaming(); }));
    }
    // The +1 rounds up, so even a wait shorter than one packet delivers a packet.
    if (link.streaming()) bus.deliverPackets(ms * 44100 / 1000 / wire::kSamplesPerPacket + 1);
  }

  emu::EmulatedTransport& bus;
  std::vector<TuningRecord> sent;
  int waitsBeforeUnplug = -1;
};

struct LinkedUnit {
  // Starts the link thread and waits until it streams; the destructor stops it again.
  explicit LinkedUnit(uint64_t seed) : bus{{emu::EmulatedTransport::Clock::Lockstep, seed, 0.0, 0}}, link{bus, quickTiming()} {
    EXPECT_TRUE(link.startLinkThread());
    EXPECT_TRUE(eventually([&] { return link.streaming(); }));
  }
  ~LinkedUnit() { EXPECT_TRUE(stopAndWait(link, bus)); }

  emu::EmulatedTransport bus;
  usbCom link;
  // Declared after link, so by member order it is built once the link exists.
  LockstepTuningLink port{link, bus};
};

} // namespace

TEST(TunerThroughTheLink, FullRunsTuneThreeEmulatedUnits) {
  for (uint64_t seed : {101u, 202u, 303u}) {
    LinkedUnit unit(seed);
    Tuner tuner;
    tuner.link = &unit.port;
    tuner.tuningValid = false;
    ASSERT_TRUE(tuner.run());
    EXPECT_TRUE(tuner.tuningValid.load());
    // A completed run must leave data that reads back as a tuning.
    EXPECT_TRUE(isTuning(tuner.data)) << "a completed run's table is stored and read back as a tuning";
    const emu::OstrelUnit& truth = unit.bus.unit();
    auto frequency = [&](int o, int code) { return truth.frequency(o, code); };
    char name[32];
    std::snprintf(name, sizeof name, "emulated unit %d", static_cast<int>(seed));
    expectTunedWell(tuner, unit.port.sent, frequency, truth.pulseWidthLow, truth.pulseWidthHigh, name);
  }
}

TEST(TunerThroughTheLink, UnpluggingDuringARunKeepsTheOldData) {
  LinkedUnit unit(404);
  Tuner tuner;
  tuner.link = &unit.port;
  for (int o = 0; o < 3; ++o)
    for (int j = 0; j < 40; ++j) tuner.data.table[o][j] = 8000.0 / (j + 1);
  tuner.data.pulseWidthLow = 0.25;
  tuner.data.pulseWidthRange = 0.3;
  const TuningData before = tuner.data;
  tuner.tuningValid = false;
  // The unit is unplugged on the 30th wait, partway through the run.
  unit.port.waitsBeforeUnplug = 30;
  EXPECT_FALSE(tuner.run());
  EXPECT_FALSE(tuner.tuningValid.load());
  EXPECT_EQ(tuner.measurementCounter.load(), 30);
  // Byte-for-byte equal: a run that fails writes nothing into data.
  EXPECT_EQ(0, std::memcmp(&before, &tuner.data, sizeof before));
}
