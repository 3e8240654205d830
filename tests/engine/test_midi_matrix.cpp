/*
 * Checks the modulation matrix. Each destination takes one source and an amount in percent, and an
 * event posted to a source is queued on every destination fed by that source. fillRow turns a
 * destination's queue into a per-sample row, scaling each value by amount / 100 and holding the
 * last value between events. Row index k stands for position start + k. Only a run flagged as the
 * end of its block empties the queue.
 */
#include "engine/MidiMatrix.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh matrix on the heap.
class MidiMatrixTest : public ::testing::Test {
protected:
  std::unique_ptr<MidiMatrix> m = std::make_unique<MidiMatrix>();
};

TEST_F(MidiMatrixTest, EventsTakeEffectAtTheirPositions) {
  m->setSource(MidiMatrix::kVco1Vol, MidiMatrix::controller(1));
  m->setAmount(MidiMatrix::kVco1Vol, 50.0);
  m->postEvent(MidiMatrix::controller(1), 20, 1.0);
  m->postEvent(MidiMatrix::controller(1), 25, 0.5);
  // With amount 50 each value is halved: 1.0 at position 20 reads 0.5, and 0.5 at position 25
  // reads 0.25.
  const double* row = m->fillRow(MidiMatrix::kVco1Vol, 0, 30, true);
  EXPECT_EQ(row[19], 0.0);
  EXPECT_EQ(row[20], 0.5);
  EXPECT_EQ(row[24], 0.5);
  EXPECT_EQ(row[25], 0.25);
  EXPECT_EQ(row[29], 0.25);
  // Without new events the last value holds.
  row = m->fillRow(MidiMatrix::kVco1Vol, 0, 6, true);
  EXPECT_EQ(row[0], 0.25);
}

TEST_F(MidiMatrixTest, ADestinationLeftUnfedReadsZeroAfterItsSourceFilledItsRow) {
  // Unfed from the start over short and long runs, then fed, then unfed again.
  for (int n : {6, 30, 12}) {
    const double* row = m->fillRow(MidiMatrix::kVco2Pitch, 0, n, true);
    for (int k = 0; k < n; ++k) ASSERT_EQ(row[k], 0.0) << k;
  }
  m->setSource(MidiMatrix::kVco2Pitch, MidiMatrix::kPitchBend);
  m->setAmount(MidiMatrix::kVco2Pitch, 100.0);
  m->postEvent(MidiMatrix::kPitchBend, 0, 0.5);
  EXPECT_EQ(m->fillRow(MidiMatrix::kVco2Pitch, 0, 20, true)[19], 0.5);
  m->setSource(MidiMatrix::kVco2Pitch, MidiMatrix::kNone);
  for (int n : {12, 40}) {
    const double* row = m->fillRow(MidiMatrix::kVco2Pitch, 0, n, true);
    for (int k = 0; k < n; ++k) ASSERT_EQ(row[k], 0.0) << n << " " << k;
  }
}

TEST_F(MidiMatrixTest, LaterEventsWaitForTheRunThatReachesThem) {
  m->setSource(MidiMatrix::kFiltFreq, MidiMatrix::kAftertouch);
  m->setAmount(MidiMatrix::kFiltFreq, 100.0);
  m->postEvent(MidiMatrix::kAftertouch, 12, 0.75);
  const double* row = m->fillRow(MidiMatrix::kFiltFreq, 0, 10, false);
  EXPECT_EQ(row[9], 0.0);
  // This run covers positions 10 to 14, so the event at 12 lands in row[2].
  row = m->fillRow(MidiMatrix::kFiltFreq, 10, 5, false);
  EXPECT_EQ(row[1], 0.0);
  EXPECT_EQ(row[2], 0.75);
  // At the end of a block every event left becomes current.
  m->postEvent(MidiMatrix::kAftertouch, 400, 0.25);
  // The event at 400 lies beyond this run, but the end-of-block flag makes it current all the
  // same.
  row = m->fillRow(MidiMatrix::kFiltFreq, 15, 3, true);
  EXPECT_EQ(row[2], 0.75);
  EXPECT_EQ(m->entry(MidiMatrix::kFiltFreq).currentValue, 0.25);
}

TEST_F(MidiMatrixTest, OnlyDestinationsFedByTheSourceReceiveEvents) {
  m->setSource(3, MidiMatrix::kPitchBend);
  m->setAmount(3, 100.0);
  m->setAmount(4, 100.0);
  m->postEvent(MidiMatrix::kPitchBend, 0, -1.0);
  EXPECT_EQ(m->fillRow(3, 0, 1, true)[0], -1.0);
  EXPECT_EQ(m->fillRow(4, 0, 1, true)[0], 0.0); // source None
  // Changing the source forgets the old value.
  m->setSource(3, MidiMatrix::kVelocity);
  EXPECT_EQ(m->fillRow(3, 0, 1, true)[0], 0.0);
}

TEST_F(MidiMatrixTest, LatestValueTakesTheNewestEventForTheBlock) {
  m->setSource(MidiMatrix::kEnv1Attack, MidiMatrix::controller(7));
  m->setAmount(MidiMatrix::kEnv1Attack, -40.0);
  EXPECT_EQ(m->latestValue(MidiMatrix::kEnv1Attack), 0.0);
  m->postEvent(MidiMatrix::controller(7), 3, 0.2);
  m->postEvent(MidiMatrix::controller(7), 9, 0.5);
  // The newest event, 0.5, is scaled by amount -40 to give -0.2, and reading it empties the queue.
  EXPECT_DOUBLE_EQ(m->latestValue(MidiMatrix::kEnv1Attack), -0.2);
  EXPECT_EQ(m->entry(MidiMatrix::kEnv1Attack).count, 0);
}

TEST_F(MidiMatrixTest, MoreThan128EventsOverwriteTheOldest) {
  m->setSource(0, MidiMatrix::controller(2));
  m->setAmount(0, 100.0);
  // The queue holds 128 events, so of the 200 posted the first 72 are overwritten.
  for (int i = 0; i < 200; ++i) m->postEvent(MidiMatrix::controller(2), i, i / 1000.0);
  EXPECT_EQ(m->entry(0).count, 128);
  const double* row = m->fillRow(0, 0, 256, true);
  EXPECT_EQ(row[0], 0.0);        // events 0..71 were lost
  EXPECT_EQ(row[72], 0.072);
  EXPECT_EQ(row[199], 0.199);
}

TEST_F(MidiMatrixTest, AmpKeepsHardwareSamplePositions) {
  m->setSource(MidiMatrix::kAmp, MidiMatrix::controller(11));
  m->setAmount(MidiMatrix::kAmp, 100.0);
  m->postEvent(MidiMatrix::controller(11), 5, 1.0);
  // The Amp destination keeps positions on the hardware timeline, so position 5 is stored as 100.
  EXPECT_EQ(m->entry(MidiMatrix::kAmp).events[0].position, 100);
}

TEST_F(MidiMatrixTest, BadInputIsHeldInRange) {
  // Out-of-range destinations are ignored and sources are clamped. Below, a run length is cut to
  // one row.
  m->setSource(60, 1);   // no such destination
  m->setSource(1, 999);  // limited to the last controller
  EXPECT_EQ(m->entry(1).source, MidiMatrix::kSourceCount - 1);
  m->setAmount(1, 100.0);
  const double* row = m->fillRow(1, 0, 100000, true); // longer than a row: limited
  EXPECT_EQ(row[0], 0.0);
  EXPECT_EQ(m->sourceName(4)[0], 'C');
  EXPECT_STREQ(m->destinationName(52).data(), "Gl. Time");
}

} // namespace
