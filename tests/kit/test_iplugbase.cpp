#include "kit/HeadlessHost.h"
#include "kit/IPlugBase.h"

#include <gtest/gtest.h>

namespace {
class Recorder : public IPlugBase {
public:
  Recorder() : IPlugBase(info()) {
    getParam(0)->initDouble("Gain", 50, 0, 100, 0.01, "%");
  }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = 2;
    i.name = "Test";
    return i;
  }
  void onParamChange(int index) override { changes.push_back(index); }
  void processDoubleReplacing(double**, double** outputs, int frames) override {
    for (int i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = getParam(0)->value();
    midiSeen += 0;
  }
  void processMidiMsg(const IMidiMsg& msg) override { midi.push_back(msg); }
  std::vector<int> changes;
  std::vector<IMidiMsg> midi;
  int midiSeen = 0;
};
} // namespace

TEST(IPlugBase, EditorPathInformsHostAndDirectPathDoesNot) {
  Recorder plug;
  HeadlessHost host(plug);
  plug.setParameterFromGUI(0, 0.25);
  ASSERT_EQ(host.paramReports().size(), 1u);
  EXPECT_EQ(host.paramReports()[0].index, 0);
  EXPECT_DOUBLE_EQ(host.paramReports()[0].normalized, 0.25);
  plug.setParameterDirect(0, 10.0);
  EXPECT_EQ(host.paramReports().size(), 1u);
  EXPECT_EQ(plug.changes, (std::vector<int>{0, 0}));
  plug.setParameterFromGUI(7, 0.5); // out of range: ignored
  EXPECT_EQ(plug.changes.size(), 2u);
}

TEST(IPlugBase, StateRoundTripsAndLimitsValues) {
  Recorder plug;
  plug.getParam(0)->set(75.0);
  auto state = plug.normalizedState();
  plug.getParam(0)->set(0.0);
  plug.restoreNormalizedState(state);
  EXPECT_DOUBLE_EQ(plug.getParam(0)->value(), 75.0);
  plug.restoreNormalizedState({7.0, -1.0});
  EXPECT_DOUBLE_EQ(plug.getParam(0)->value(), 100.0);
  EXPECT_DOUBLE_EQ(plug.getParam(1)->value(), 0.0);
}

TEST(HeadlessHost, DeliversMidiBeforeTheBlockAndReportsLatency) {
  Recorder plug;
  HeadlessHost host(plug);
  host.sendMidi(12, 0x90, 60, 100);
  host.process(64);
  ASSERT_EQ(plug.midi.size(), 1u);
  EXPECT_EQ(plug.midi[0].offset, 12);
  EXPECT_EQ(plug.midi[0].kind(), 9);
  EXPECT_EQ(host.left().size(), 64u);
  EXPECT_DOUBLE_EQ(host.left()[3], 50.0);
  plug.setLatency(300);
  EXPECT_EQ(host.lastReportedLatency(), 300);
  EXPECT_EQ(plug.getLatency(), 300);
}
