/*
 * Turns waveform, partial, note-mode and note-pitch events into changes on OscillatorWaves and
 * decides when each oscillator's band-limited table is handed to the WaveTablePort. Per-oscillator
 * state ties the steps together. deferred suppresses uploads while a batch of partial parameters
 * is written back. owed records a table that could not be queued because the link was not
 * streaming or a message was still pending. saved keeps oscillators 2 and 3 aside during poly
 * mode, and serviceUploads, run once per block, drains what is owed.
 */
#include "core/OscillatorWavesHandlers.h"

#include "common/ParamIndex.h"
#include "core/ParamRows.h"
#include "core/ParameterGroups.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char* const kShapeNames[] = {"Saw", "Square", "Triangle", "Noise"};

bool validOsc(int osc) { return osc >= 0 && osc < OscillatorWaves::kOscillators; }

} // namespace

OscillatorWavesHandlers::OscillatorWavesHandlers(IPlugBase& plug, OscillatorWaves& waves, WaveTablePort& port)
    : plug(plug), waves(waves), port(port) {}

bool OscillatorWavesHandlers::selectBasicShape(int osc, int shape, bool poly) {
  // Only the third oscillator (index 2) offers the fourth shape, "Noise"; for index 0 or 1, shape
  // 3 is rejected.
  int shapes = osc == 2 ? 4 : 3;
  // In poly mode the shapes of oscillators 2 and 3 follow the first, so only index 0 is accepted.
  if (!validOsc(osc) || shape < 0 || shape >= shapes || (poly && osc != 0)) return false;
  waves.selectBasicShape(osc, kShapeNames[shape]);
  return true;
}

int OscillatorWavesHandlers::loadTable(int osc, int table, bool poly) {
  if (!validOsc(osc) || table < 0 || table >= kWaveformLibrarySize) return 0;
  // Poly mode takes a table only for oscillator 1, and ignores a table that oscillator already
  // holds.
  if (poly && (osc != 0 || waves.libraryIndex[0] == table)) return 0;
  // Bit o stands for oscillator o: poly targets 0b111 = 7, while mono index 1 gives 1 << 1 = 2.
  // The mask is returned even when no table changes.
  int targets = poly ? 0b111 : 1 << osc;
  int loading = 0;
  for (int o = 0; o < kOscillators; ++o) {
    if (!(targets & 1 << o)) continue;
    // A table the oscillator already plays only gets its name back; nothing is rendered or
    // uploaded, and its bit stays out of loading.
    if (waves.libraryIndex[o] == table) {
      std::memcpy(waves.name[o], waves.library[table].name, sizeof waves.name[o]);
      continue;
    }
    waves.selectLibraryWave(o, table);
    // Held back so the partial writes below do not each upload a half-written table.
    deferred[o] = true;
    loading |= 1 << o;
  }
  // In poly mode oscillator 1's partial parameters carry the table into all three.
  for (int o = 0; o < kOscillators; ++o)
    if (loading & 1 << o) writePartialParameters(o);
  // With all partial parameters written, each newly loaded oscillator is band-limited and uploaded
  // once.
  for (int o = 0; o < kOscillators; ++o) {
    if (!(loading & 1 << o)) continue;
    deferred[o] = false;
    bandLimitAndUpload(o);
  }
  return targets;
}

void paramgroups::addPartialRows(std::vector<ParamRow>& t) {
  using paramrows::real;
  for (int o = 1; o <= 3; ++o)
    for (int k = 1; k <= 64; ++k)
      t.push_back(real("Oscillator " + std::to_string(o) + " Partial " + std::to_string(k), -70, 0, -70, 0.01, 0.5, "dB"));
}

void OscillatorWavesHandlers::partialChanged(int index, bool poly) {
  // With 64 partials per oscillator, as the rows declare, offset 70 gives oscillator index 1 and
  // partial k = 7.
  int offset = index - param::kPartialBase;
  if (offset < 0 || offset >= kOscillators * param::kPartialsPerOscillator) return;
  int osc = offset / param::kPartialsPerOscillator, k = offset % param::kPartialsPerOscillator + 1;
  // In poly mode only oscillator 1's partials count; edits to the others are dropped.
  if (poly && osc != 0) return;
  const IParam* p = plug.getParam(index);
  // A missing parameter reads as level 0.
  double level = p ? p->value() : 0.0;
  for (int o = 0; o < kOscillators; ++o) {
    if (o != osc && !poly) continue;
    waves.setPartial(o, k, level);
    // A deferred oscillator is inside a batch that uploads once at its end.
    if (deferred[o]) continue;
    if (port.tablePending(o)) {
      // The message still waits for its frame; this change follows once it has gone.
      waves.harmonicLimit[o] = 0;
      owed[o] = true;
      continue;
    }
    bandLimitAndUpload(o);
  }
}

void OscillatorWavesHandlers::enterPoly(bool firstUsesTable) {
  // The first oscillator's slot is taken before the loop overwrites the others.
  Slot first = slotOf(0);
  for (int o = 1; o < kOscillators; ++o) {
    saved[o] = slotOf(o);
    setSlot(o, first);
    if (firstUsesTable) deferred[o] = true;
  }
  // Without a table the slots are still swapped, but nothing is uploaded.
  if (!firstUsesTable) return;
  for (int o = 1; o < kOscillators; ++o) writePartialParameters(o);
  for (int o = 1; o < kOscillators; ++o) {
    deferred[o] = false;
    bandLimitAndUpload(o);
  }
}

void OscillatorWavesHandlers::restoreAfterPoly(int osc) {
  // Only indices 1 and 2 have a saved slot.
  if (osc < 1 || osc >= kOscillators) return;
  setSlot(osc, saved[osc]);
  deferred[osc] = true;
  writePartialParameters(osc);
  deferred[osc] = false;
  bandLimitAndUpload(osc);
}

void OscillatorWavesHandlers::notePitch(int osc, double pitch) {
  // An unchanged band limit leaves nothing to send.
  if (!waves.bandLimit(osc, pitch)) return;
  if (port.streaming()) port.queueWaveTable(osc, waves.waveTable[osc]);
  else owed[osc] = true;
}

void OscillatorWavesHandlers::serviceUploads() {
  bool streaming = port.streaming();
  // When streaming starts, every oscillator is marked owed.
  if (streaming && !wasStreaming) std::fill(owed, owed + kOscillators, true);
  wasStreaming = streaming;
  if (!streaming) return;
  // Deferred oscillators are left to their batch, and pending ones wait until their message has
  // gone.
  for (int o = 0; o < kOscillators; ++o)
    if (owed[o] && !deferred[o] && !port.tablePending(o)) bandLimitAndUpload(o);
}

void OscillatorWavesHandlers::writePartialParameters(int osc) {
  // Partial parameters are numbered from oscillator 1, hence osc + 1. Each write notifies its
  // parameter, and the partial handler skips the upload while the oscillator is deferred.
  for (int k = 1; k <= OscillatorWaves::kPartials; ++k)
    plug.setParameterDirect(param::partial(osc + 1, k), OscillatorWaves::levelOf(waves.amplitudes[osc][k - 1]));
}

void OscillatorWavesHandlers::bandLimitAndUpload(int osc) {
  waves.harmonicLimit[osc] = 0;
  // Unlike notePitch, the table is queued whatever bandLimit returns.
  waves.bandLimit(osc, port.oscillatorPitch(osc));
  // A pending message is not overwritten; the table stays owed and serviceUploads retries it.
  if (port.streaming() && !port.tablePending(osc)) {
    port.queueWaveTable(osc, waves.waveTable[osc]);
    port.carryTablesWithCurrentFrame();
    owed[osc] = false;
  } else {
    owed[osc] = true;
  }
}

OscillatorWavesHandlers::Slot OscillatorWavesHandlers::slotOf(int osc) const {
  Slot s;
  s.libraryIndex = waves.libraryIndex[osc];
  std::memcpy(s.name, waves.name[osc], sizeof s.name);
  std::copy(waves.amplitudes[osc], waves.amplitudes[osc] + OscillatorWaves::kPartials, s.amplitudes);
  return s;
}

// The slot's amplitudes become the spectrum at once, so the tables match even where no partial
// parameter is written.
void OscillatorWavesHandlers::setSlot(int osc, const Slot& s) {
  waves.libraryIndex[osc] = s.libraryIndex;
  std::memcpy(waves.name[osc], s.name, sizeof s.name);
  for (int k = 1; k <= OscillatorWaves::kPartials; ++k) {
    waves.amplitudes[osc][k - 1] = s.amplitudes[k - 1];
    // Spectrum bins are indexed from 1 for partial k, amplitudes from 0.
    waves.spectrum[osc][k].i = static_cast<float>(s.amplitudes[k - 1]);
  }
  waves.renderTables(osc);
  waves.harmonicLimit[osc] = 0;
}
