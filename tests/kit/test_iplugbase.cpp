/*
 * Tests IPlugBase parameter paths, restoring state, and a HeadlessHost that drives processing.
 * Recorder records each onParamChange index and each MIDI message, and writes Gain's plain value
 * into both outputs. Loader has handlers that overwrite other parameters, so the tests can check
 * that restoreParameters still ends on the stored values. The host keeps reports of GUI parameter
 * changes, the processed output and the last latency it was given.
 */
#include "kit/HeadlessHost.h"
#include "kit/IPlugBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
class Recorder : public IPlugBase {
public:
  Recorder() : IPlugBase(info()) {
    getParam(0)->initDouble("Gain", 50, 0, 100, 0.01, "%");
  }
  static IPlugInfo info() {
    IPlugInfo i;
    // Two parameters are declared but only index 0 is initialised; index 1 keeps the kit defaults.
    i.paramCount = 2;
    i.name = "Test";
    return i;
  }
  void onParamChange(int index) override { changes.push_back(index); }
  void processDoubleReplacing(double**, double** outputs, int frames) override {
    // Each output sample equals Gain's plain value, so an untouched plug produces 50.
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
  // The direct path notifies the plug but reports nothing to the host, hence one report and two
  // notifications.
  plug.setParameterDirect(0, 10.0);
  EXPECT_EQ(host.paramReports().size(), 1u);
  EXPECT_EQ(plug.changes, (std::vector<int>{0, 0}));
  plug.setParameterFromGUI(7, 0.5); // out of range: ignored
  EXPECT_EQ(plug.changes.size(), 2u);
}

// Notifications that change other parameters, as the waveform, sync and "MIDI On" handlers do:
// a table load writes its level over "Level", and "Held" falls back to off at once.
class Loader : public IPlugBase {
public:
  enum { kTable, kLevel, kHeld, kKept, kCount };
  Loader() : IPlugBase(info()) {
    getParam(kTable)->initInt("Table", 0, 0, 4);
    getParam(kLevel)->initDouble("Level", 0, -70, 0, 0.01, "dB");
    getParam(kHeld)->initBool("Held", false);
    getParam(kKept)->initDouble("Kept", 5, 0, 10, 0.1);
  }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = kCount;
    return i;
  }
  void onParamChange(int index) override {
    changes.push_back(index);
    // Loading a table overwrites Level with ten times the table number in negative dB, e.g. table
    // 3 gives -30.
    if (index == kTable) getParam(kLevel)->set(-10.0 * getParam(kTable)->value());
    // Held turns itself back off on every notification, so it can never keep a stored 1.
    if (index == kHeld) getParam(kHeld)->set(0.0);
  }
  void processDoubleReplacing(double**, double**, int) override {}
  std::vector<int> changes;
};

TEST(IPlugBase, RestoreEndsOnTheStoredValuesThatNotificationsOverwrote) {
  Loader plug;
  plug.getParam(Loader::kKept)->set(7.0);
  // Values follow the enum order; Kept is listed as kept, so its stored 2.0 is skipped and 7
  // stays.
  const double stored[] = {3, -33.0, 1, 2.0};
  const int kept[] = {Loader::kKept};
  plug.restoreParameters(stored, IPlugBase::ValueForm::plain, kept);
  EXPECT_EQ(plug.getParam(Loader::kTable)->value(), 3.0);
  EXPECT_EQ(plug.getParam(Loader::kLevel)->value(), -33.0) << "not the table's -30";
  EXPECT_EQ(plug.getParam(Loader::kKept)->value(), 7.0);
  // "Held" is notified again each round and ends as its handler leaves it.
  EXPECT_EQ(plug.getParam(Loader::kHeld)->value(), 0.0);
  // The first round notifies Table, Level and Held. Later rounds re-apply only values that
  // notifications changed: Level (set to -30 by the table) and Held. After that, only Held keeps
  // changing, until the restore stops with Held at 0.
  EXPECT_EQ(plug.changes, (std::vector<int>{0, 1, 2, 1, 2, 2, 2}));

  // Plain values are limited to the range, a value that is not a number takes the default;
  // normalised ones are limited to 0..1.
  const double plain[] = {9, NAN, 0, 0};
  // No list of kept parameters is given, so all four are written: Table's 9 is limited to 4, and
  // Level's NaN takes its default of 0.
  plug.restoreParameters(plain, IPlugBase::ValueForm::plain);
  EXPECT_EQ(plug.getParam(Loader::kTable)->value(), 4.0);
  EXPECT_EQ(plug.getParam(Loader::kLevel)->value(), 0.0);
  const double normalized[] = {-1, 0.5, 0, 7.0};
  // -1 is limited to 0, so Table becomes 0. 0.5 maps Level to -70 + 0.5 × 70 = -35. 7.0 is limited
  // to 1, which gives Kept's maximum of 10.
  plug.restoreParameters(normalized, IPlugBase::ValueForm::normalized);
  EXPECT_EQ(plug.getParam(Loader::kTable)->value(), 0.0);
  EXPECT_EQ(plug.getParam(Loader::kLevel)->value(), -35.0);
  EXPECT_EQ(plug.getParam(Loader::kKept)->value(), 10.0);
}

TEST(HeadlessHost, DeliversMidiBeforeTheBlockAndReportsLatency) {
  Recorder plug;
  HeadlessHost host(plug);
  // A note-on status byte queued at sample offset 12; process delivers it before rendering the
  // 64-frame block, and kind() gives the status's high four bits, 9.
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
