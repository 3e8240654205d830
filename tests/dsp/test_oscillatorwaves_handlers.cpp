/*
 * Tests the handlers that turn library loads, basic shapes, partial-level parameters, note pitches
 * and poly-mode switches into wave-table uploads, with RecordingPort standing in for the link. The
 * port logs each queued table and marks its oscillator pending until send() clears all three
 * flags, so the tests can show that a new table waits while an earlier one is still pending.
 * RecordedPlug builds the port before WavesPlug and sends the tables a fresh link gets, so each
 * test starts with an empty log. loadTable returns a mask whose bits name oscillators: 0b010 for
 * oscillator 1, 0b111 for all three.
 */
#include "core/OscillatorWavesHandlers.h"

#include "WavesPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One queued table: the oscillator it was queued for and its 128 bytes.
struct Upload { int osc; std::vector<uint8_t> table; };

class RecordingPort : public WaveTablePort {
public:
  bool streaming() const override { return linkStreaming; }
  bool tablePending(int osc) const override { return pending[osc]; }
  // Copies the bytes, so later edits to the plug's waveTable cannot alter what the log says was
  // sent; setting pending is what the handlers see through tablePending.
  void queueWaveTable(int osc, const uint8_t* table) override {
    uploads.push_back({osc, std::vector<uint8_t>(table, table + 128)});
    pending[osc] = true;
  }
  // Only counts calls: a library load is expected to ask once, a note not at all.
  void carryTablesWithCurrentFrame() override { ++carried; }
  double oscillatorPitch(int osc) const override { return pitch[osc]; }
  // The link sends what is pending.
  void send() { std::fill(pending, pending + 3, false); }

  bool linkStreaming = true;
  bool pending[3] = {};
  double pitch[3] = {76.0, 76.0, 76.0}; // 659 Hz: partials 1..12
  std::vector<Upload> uploads;
  int carried = 0;
};

// Listed as the first base so that, by base-class order, port exists before WavesPlug's
// constructor takes a reference to it.
struct PortHolder {
  RecordingPort port;
};

// Starts as a plug-in some blocks after its link came up: the first tables are out.
class RecordedPlug : public PortHolder, public WavesPlug {
public:
  // serviceUploads on a streaming link with nothing sent yet queues a table for every oscillator;
  // send() then clears the pending flags and the log is reset, so counts in the tests start at
  // zero.
  RecordedPlug() : WavesPlug(port) {
    handlers.serviceUploads();
    port.send();
    port.uploads.clear();
    port.carried = 0;
  }
};

// Linear search by exact name; -1 if no entry matches.
int entryNamed(const char* name) {
  for (int i = 0; i < kWaveformLibrarySize; ++i)
    if (std::strcmp(waveformLibrary()[i].name, name) == 0) return i;
  return -1;
}

// Parameters number oscillators from 1, hence osc + 1; the value is in dB, as the check against 20
// log10(0.5015) shows.
double partialLevel(WavesPlug& plug, int osc, int k) { return plug.getParam(param::partial(osc + 1, k))->value(); }

} // namespace

// At pitch 76 the table is limited to 12 partials; the uploaded band-limited bytes match waveTable
// but not displayTable.
TEST(OscillatorWavesHandlers, LibraryLoadWritesPartialsAndUploadsOnceBandLimited) {
  RecordedPlug plug;
  int saw = entryNamed("Saw 01");
  EXPECT_EQ(plug.handlers.loadTable(1, saw, false), 0b010);
  EXPECT_STREQ(plug.waves.name[1], "Saw 01");
  EXPECT_NEAR(partialLevel(plug, 1, 2), 20 * std::log10(0.5015), 1e-9);
  ASSERT_EQ(plug.port.uploads.size(), 1u);
  EXPECT_EQ(plug.port.uploads[0].osc, 1);
  EXPECT_EQ(plug.port.carried, 1);
  EXPECT_EQ(plug.waves.harmonicLimit[1], 12);
  EXPECT_EQ(0, std::memcmp(plug.port.uploads[0].table.data(), plug.waves.waveTable[1], 128));
  EXPECT_NE(0, std::memcmp(plug.waves.waveTable[1], plug.waves.displayTable[1], 128));

  // The same table again: only its name is copied.
  plug.port.send();
  // Spoils the name so the repeated load can be seen to rewrite it.
  std::strcpy(plug.waves.name[1], "x");
  EXPECT_EQ(plug.handlers.loadTable(1, saw, false), 0b010);
  EXPECT_STREQ(plug.waves.name[1], "Saw 01");
  EXPECT_EQ(plug.port.uploads.size(), 1u);
  // 256 lies one past the last entry, so nothing is loaded.
  EXPECT_EQ(plug.handlers.loadTable(1, 256, false), 0);
}

TEST(OscillatorWavesHandlers, PolyModeLoadsOscillatorOnesTableIntoAllThree) {
  RecordedPlug plug;
  plug.poly = true;
  int organ = entryNamed("Organ 05");
  // In poly mode only oscillator 0 takes loads; a load aimed at oscillator 2 changes nothing.
  EXPECT_EQ(plug.handlers.loadTable(2, organ, true), 0);
  EXPECT_TRUE(plug.port.uploads.empty());
  EXPECT_EQ(plug.handlers.loadTable(0, organ, true), 0b111);
  ASSERT_EQ(plug.port.uploads.size(), 3u);
  for (int o = 0; o < 3; ++o) {
    EXPECT_EQ(plug.waves.libraryIndex[o], organ);
    // Display tables are compared over 129 bytes, one more than the uploaded 128.
    EXPECT_EQ(0, std::memcmp(plug.waves.displayTable[o], plug.waves.displayTable[0], 129));
  }
  EXPECT_EQ(plug.handlers.loadTable(0, organ, true), 0);
  EXPECT_EQ(plug.port.uploads.size(), 3u);
  // Basic shapes follow the same rule; choosing one clears libraryIndex to -1.
  EXPECT_FALSE(plug.handlers.selectBasicShape(1, 1, true));
  EXPECT_TRUE(plug.handlers.selectBasicShape(0, 1, true));
  EXPECT_STREQ(plug.waves.name[0], "Square");
  EXPECT_EQ(plug.waves.libraryIndex[0], -1);
}

TEST(OscillatorWavesHandlers, PartialChangesFollowNoteModeAndWaitForAPendingMessage) {
  RecordedPlug plug;
  // partial(2, 1) addresses oscillator index 1, so the upload is for oscillator 1.
  plug.setParameterDirect(param::partial(2, 1), 0.0);
  ASSERT_EQ(plug.port.uploads.size(), 1u);
  EXPECT_EQ(plug.port.uploads[0].osc, 1);
  EXPECT_EQ(plug.waves.amplitudes[0][0], 0.0);

  // Still pending: the table is rendered but goes out only after the message has been sent.
  plug.setParameterDirect(param::partial(2, 2), -6.0);
  EXPECT_EQ(plug.port.uploads.size(), 1u);
  // Servicing does not send while oscillator 1's earlier table is still pending.
  plug.handlers.serviceUploads();
  EXPECT_EQ(plug.port.uploads.size(), 1u);
  plug.port.send();
  // Once sent, the latest rendered table goes out, carrying both edits.
  plug.handlers.serviceUploads();
  ASSERT_EQ(plug.port.uploads.size(), 2u);
  EXPECT_EQ(0, std::memcmp(plug.port.uploads[1].table.data(), plug.waves.waveTable[1], 128));
  plug.port.send();
  plug.handlers.serviceUploads();
  EXPECT_EQ(plug.port.uploads.size(), 2u);

  // Poly: oscillator 1's partial applies to all three; the others' are ignored.
  plug.poly = true;
  plug.setParameterDirect(param::partial(1, 3), -3.0);
  // Two earlier uploads plus one for each of the three oscillators.
  EXPECT_EQ(plug.port.uploads.size(), 5u);
  for (int o = 0; o < 3; ++o) EXPECT_NEAR(plug.waves.amplitudes[o][2], std::pow(10, -3.0 / 20), 1e-12);
  plug.port.send();
  // Oscillator 3's own partial is ignored in poly mode, so amplitudes[2][3] keeps 0 and nothing is
  // queued.
  plug.setParameterDirect(param::partial(3, 4), 0.0);
  EXPECT_EQ(plug.waves.amplitudes[2][3], 0.0);
  EXPECT_EQ(plug.port.uploads.size(), 5u);
}

TEST(OscillatorWavesHandlers, TablesMadeWhileTheLinkIsDownGoOutWhenItStreams) {
  RecordedPlug plug;
  plug.port.linkStreaming = false;
  plug.handlers.loadTable(0, entryNamed("Vox 01"), false);
  // The port's pitch is set too, so the handlers see the same note through oscillatorPitch.
  plug.port.pitch[0] = 40.0;
  plug.handlers.notePitch(0, 40.0);
  plug.handlers.serviceUploads();
  EXPECT_TRUE(plug.port.uploads.empty());
  plug.port.linkStreaming = true;
  plug.handlers.serviceUploads();
  // Nothing queued while the link was down is lost: the restored link receives all three tables,
  // and oscillator 0's is limited for note 40, to 100 partials.
  ASSERT_EQ(plug.port.uploads.size(), 3u); // a fresh link gets every table
  EXPECT_EQ(plug.waves.harmonicLimit[0], 100);
  EXPECT_EQ(0, std::memcmp(plug.port.uploads[0].table.data(), plug.waves.waveTable[0], 128));
}

TEST(OscillatorWavesHandlers, NotesUploadOnlyWhenTheOctaveChanges) {
  RecordedPlug plug;
  plug.handlers.loadTable(0, entryNamed("Bell 02"), false);
  plug.port.send();
  size_t before = plug.port.uploads.size();
  int carried = plug.port.carried;
  // A change of pitch within one octave leaves the band limit as it is, so nothing is uploaded.
  plug.handlers.notePitch(0, 77.0); // same octave as 76
  EXPECT_EQ(plug.port.uploads.size(), before);
  plug.handlers.notePitch(0, 60.0);
  EXPECT_EQ(plug.port.uploads.size(), before + 1);
  EXPECT_EQ(plug.port.carried, carried); // the engine marks the note's own frame
  // Sixteen semitones lower, the limit grows from 12 to 25 partials.
  EXPECT_EQ(plug.waves.harmonicLimit[0], 25);
}

TEST(OscillatorWavesHandlers, NoteModeRoundTripRestoresOscillatorsTwoAndThree) {
  RecordedPlug plug;
  plug.handlers.loadTable(0, entryNamed("Sax 01"), false);
  plug.handlers.loadTable(1, entryNamed("Flute 02"), false);
  plug.handlers.loadTable(2, entryNamed("Growl 03"), false);
  plug.port.send();
  double flute = partialLevel(plug, 1, 2), growl = partialLevel(plug, 2, 5);
  // Clears the log so the counts below cover only the mode switch.
  plug.port.uploads.clear();

  // Copies oscillator 0's entry, partial levels and display table into oscillators 1 and 2: two
  // uploads.
  plug.handlers.enterPoly(true);
  plug.poly = true;
  EXPECT_EQ(plug.port.uploads.size(), 2u);
  for (int o = 1; o < 3; ++o) {
    EXPECT_STREQ(plug.waves.name[o], "Sax 01");
    EXPECT_EQ(partialLevel(plug, o, 2), partialLevel(plug, 0, 2));
    EXPECT_EQ(0, std::memcmp(plug.waves.displayTable[o], plug.waves.displayTable[0], 129));
  }

  // Clears the pending flags so the restored tables can be queued at once.
  plug.port.send();
  plug.poly = false;
  plug.handlers.restoreAfterPoly(1);
  plug.handlers.restoreAfterPoly(2);
  EXPECT_STREQ(plug.waves.name[1], "Flute 02");
  EXPECT_STREQ(plug.waves.name[2], "Growl 03");
  EXPECT_EQ(partialLevel(plug, 1, 2), flute);
  EXPECT_EQ(partialLevel(plug, 2, 5), growl);
  // Two uploads on entering poly mode, two on leaving it.
  EXPECT_EQ(plug.port.uploads.size(), 4u);
}
