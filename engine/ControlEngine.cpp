/*
 * Turns each host block into control rows and sends them to the link as frames of six records.
 * renderBlock picks a row count that is a multiple of six, with the fractional surplus kept in
 * `carry`, and applies queued notes at their rows between runs. Each run (runEngine) advances
 * LFOs, envelopes and glide, then fills rows from them, the MIDI matrix and the routing slots.
 * Shared state links the steps: `renderOffset` counts rows not yet appended, `blockPosition_`
 * counts rows since the block start for matrix events, and `marker` alternates the pitch halves
 * across runs.
 */
#include "engine/ControlEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// Routing slots reach 48 semitones at 100 % (512) on a pitch column.
constexpr double kPitchSlotScale = 48.0 / 512.0;
// Hardware routing codes of "FM", "AM", "SYNC", "PWM", "VCF"; AM and PWM are done with levels.
constexpr std::array<uint8_t, 5> kRoutingCodes = {2, 0, 4, 0, 5};
// Destinations read per control sample (besides "Amp", which the audio read-out takes).
constexpr std::array<int, 10> kPerSampleDestinations = {
    MidiMatrix::kVco1Pitch, MidiMatrix::kVco1Vol, MidiMatrix::kVco2Pitch, MidiMatrix::kVco2Vol,
    MidiMatrix::kVco3Pitch, MidiMatrix::kVco3Vol, MidiMatrix::kVco1Pos,   MidiMatrix::kFiltFreq,
    MidiMatrix::kFiltRes,   MidiMatrix::kMasterPitch};

// Zero, negative, NaN or infinite host rates fall back to the hardware rate, so the divisions by
// it below stay finite.
double validHostRate(double hostRate) { return hostRate > 0.0 && std::isfinite(hostRate) ? hostRate : rates::kHardwareRate; }
// Event positions beyond any block are held there.
constexpr double kLatestPosition = 1 << 24;

// A ring index of the link's frame ring as a slot 0 .. count - 1.
int ringSlot(int index, int count) { return ((index % count) + count) % count; }

} // namespace

ControlEngine::ControlEngine() {
  filterEnvelope.power = true;
  for (auto& lfo : lfos) lfo.setRateHz(1.0);
  osc[0].power = true;
  // The parameter defaults: pitch bend bends "M. Pitch" by ±2 semitones.
  midiMatrix.setSource(MidiMatrix::kMasterPitch, MidiMatrix::kPitchBend);
  midiMatrix.setAmount(MidiMatrix::kMasterPitch, 100.0 / 6.0);
}

void ControlEngine::setTempo(double bpm) {
  for (auto& lfo : lfos) lfo.setTempo(bpm);
}

// Only LFOs whose noteRetrigger is 0 restart with the transport.
void ControlEngine::transportStarted() {
  for (auto& lfo : lfos)
    if (lfo.noteRetrigger == 0) lfo.retrigger();
}

void ControlEngine::applyMidiMatrix() {
  auto latest = [this](int d) { return midiMatrix.latestValue(d); };
  // Each envelope's five destinations are taken as consecutive indices from envelopeAttack(e):
  // attack, decay, sustain, release, amount.
  for (int e = 0; e < 4; ++e) {
    const int d = MidiMatrix::envelopeAttack(e);
    envelopes[e].applyMatrix(latest(d), latest(d + 1), latest(d + 2), latest(d + 3), latest(d + 4));
  }
  filterEnvelope.applyMatrix(latest(MidiMatrix::kFiltAttack), latest(MidiMatrix::kFiltDecay),
                             latest(MidiMatrix::kFiltSustain), latest(MidiMatrix::kFiltRelease),
                             latest(MidiMatrix::kFiltAmount));
  const double ampA = latest(MidiMatrix::kAmpAttack), ampD = latest(MidiMatrix::kAmpDecay);
  const double ampS = latest(MidiMatrix::kAmpSustain), ampR = latest(MidiMatrix::kAmpRelease);
  const double ampAmount = latest(MidiMatrix::kAmpAmount);
  master.envelope.applyMatrix(ampA, ampD, ampS, ampR, ampAmount);
  // The same amp values drive the master envelope and every poly voice envelope.
  for (auto& v : voiceEnvelopes) v.applyMatrix(ampA, ampD, ampS, ampR, ampAmount);
  for (int l = 0; l < 4; ++l) {
    lfos[l].setRateFromMatrix(latest(MidiMatrix::lfoFreq(l)));
    lfos[l].matrixGain = latest(MidiMatrix::lfoGain(l));
  }
  effectMixOffset = {latest(MidiMatrix::kMultiFxMix), latest(MidiMatrix::kDelayMix), latest(MidiMatrix::kReverbMix)};
  // "Gl. Time" moves the knob of "Glide Time" (0 to 2 s, shape 2) on its normalised scale.
  const double knob = std::sqrt(std::clamp(glideTime / 2.0, 0.0, 1.0));
  // Example: glideTime 0.2 gives knob sqrt(0.1) ≈ 0.316; a matrix value of 0.2 makes g ≈ 0.516, so
  // the glide runs for 2 × 0.266 ≈ 0.53 s. With no matrix value the square undoes the root and the
  // time stays 0.2 s.
  const double g = std::clamp(knob + latest(MidiMatrix::kGlideTime), 0.0, 1.0);
  glide.time = 2.0 * g * g;
}

// y is the control samples the block needs less those already rendered ahead (`carry`), rounded up
// to whole frames. The 1e-9 keeps an exact multiple of six from gaining a frame through rounding.
// Example: y = 13.2 gives ceil(2.2) = 3, so 18 rows.
int ControlEngine::rowsForBlock(double hardwareSamples) const {
  if (!std::isfinite(hardwareSamples) || hardwareSamples < 0.0) return 0;
  // A block longer than ten minutes is not a block; keep the arithmetic in range.
  const double y = std::min(hardwareSamples, 6.0e8) * kControlRate / kHardwareRate - carry;
  return y <= 0.0 ? 0 : 6 * int(std::ceil(y / 6.0 - 1e-9));
}

int ControlEngine::controlSamplesForBlock(double hardwareSamples) {
  if (!std::isfinite(hardwareSamples) || hardwareSamples < 0.0) return 0;
  const double need = std::min(hardwareSamples, 6.0e8) * kControlRate / kHardwareRate;
  const int n = rowsForBlock(hardwareSamples);
  // carry becomes n − y, so it stays between 0 and just under 6. Example: need 13.2 from carry 0
  // renders 18 rows and carry 4.8; the next 13.2 gives y = 8.4, 12 rows and carry 3.6.
  carry += n - need;
  return n;
}

int ControlEngine::eventRow(int offset, double hostRate, double ahead) {
  // Events that fall in rows rendered ahead during the previous block land on row 0; events far
  // beyond any block are held at kLatestPosition.
  const double at = std::floor(offset * kControlRate / validHostRate(hostRate) - ahead);
  return int(std::clamp(at, 0.0, kLatestPosition));
}

int ControlEngine::eventDelay(double hostRate) {
  // Host samples that span one frame of six control samples.
  return int(std::ceil(6.0 * validHostRate(hostRate) / kControlRate - 1e-9));
}

int ControlEngine::eventHardwareSample(int offset, double hostRate) {
  return int(std::clamp(std::floor(offset * kHardwareRate / validHostRate(hostRate)), 0.0, kLatestPosition));
}

void ControlEngine::renderBlock(double hardwareSamples, const IMidiMsg* queue, int queueCount, double hostRate) {
  // The engine runs ahead of the block by `carry` control samples: note positions count from
  // where the block's first row sounds.
  const double ahead = carry;
  const int n = controlSamplesForBlock(hardwareSamples);
  hostRate_ = validHostRate(hostRate);
  rendering_ = true;
  renderOffset = 0;
  blockPosition_ = 0;
  if (liveMode == 0 && queue && queueCount > 0) {
    for (int i = 0; i < queueCount; ++i) {
      const IMidiMsg& msg = queue[i];
      // Only note messages are placed here; the others in the queue are skipped.
      if (!msg.isNote()) continue;
      // Notes past the block's end take effect at its last row. When several notes share a row,
      // renderRows gets zero or less and renders nothing, so they apply back to back.
      const int target = std::min(eventRow(msg.offset, hostRate, ahead), n);
      renderRows(target - blockPosition_, false);
      handleNoteMessage(msg);
      // Wave tables queued by the note go out just before the frame that holds it.
      if (ring_ && ring_->frameCount() > 0)
        ring_->setFrameCarriesTables((ring_->frameWriteIndex() + renderOffset / 6) % ring_->frameCount());
    }
  }
  // Only this last call lets the matrix consume all the block's remaining events.
  renderRows(n - blockPosition_, true);
  appendFrames(renderOffset);
  renderOffset = 0;
  rendering_ = false;
}

void ControlEngine::renderRows(int n, bool endOfBlock) {
  while (n > 0) {
    // Runs end at kMaxRowsPerRun (whole frames), and full runs are flushed at once, so rows never
    // pass the capacity.
    const int m = std::min(n, kMaxRowsPerRun - renderOffset);
    consumeAllEvents_ = endOfBlock && m == n;
    runEngine(m);
    consumeAllEvents_ = false;
    n -= m;
    if (renderOffset >= kMaxRowsPerRun) {
      appendFrames(renderOffset);
      renderOffset = 0;
    }
  }
}

void ControlEngine::runEngine(int n) {
  // LFOs, envelopes and glide must advance before the rows read their outputs below.
  n = std::min(n, kRowCapacity - renderOffset);
  if (n <= 0) return;
  ControlRow* const run = runRows();
  for (auto& lfo : lfos) lfo.render(n);
  for (auto& env : envelopes) env.process(n);
  for (int i = 0; i < 3; ++i) glide.run(i, n);
  for (int d : kPerSampleDestinations) matrixRow_[d] = midiMatrix.fillRow(d, blockPosition_, n, consumeAllEvents_);

  // Pitch-half marker of every row; the wave-table pitch words below follow it.
  const uint8_t routingCode = routingPower ? kRoutingCodes[std::clamp(routingMode, 0, 4)] : 0;
  for (int k = 0; k < n; ++k) {
    ControlRow& row = run[k];
    // Rows whose marker parity is odd get +8, the same parity on which writePitchWords sends a
    // high half.
    row.switches[ControlRow::kRouting] = uint8_t(routingCode + 8 * ((marker + k) % 2 == 1 ? 1 : 0));
    row.pitchWordReady = 0;
    row.columns[ControlRow::kMasterLevel] = 512.0;
  }

  if (noteMode == 0) runMono(n);
  else runPoly(n);
  // runMono/runPoly write the base pulse width and runFilter the base cutoff and resonance, so the
  // slot sums must come after them.
  runFilter(n);
  addSlotsToRows(ControlRow::kPulseWidth, ControlRow::kPulseWidth, n);
  // A filter switched off holds cutoff 1180 and resonance 50 whatever the modulation.
  if (filter.power) {
    addSlotsToRows(ControlRow::kCutoff, ControlRow::kCutoff, n);
    addSlotsToRows(ControlRow::kResonance, ControlRow::kResonance, n);
  }
  if (ring_ && ring_->streaming()) master.appendHistory(envelopes, lfos, n);

  // An odd run flips the marker, so the alternation carries on across runs and blocks.
  if (n % 2 == 1) marker ^= 1;
  renderOffset += n;
  blockPosition_ += n;
}

inline RoutedSource ControlEngine::routedSource(int slot, int routingColumn) const {
  const double s = routing.source[slot][routingColumn];
  const double amount = routing.amount[slot][routingColumn];
  // An out-of-range source index or a non-finite amount gives the default route.
  if (!(s >= 0.0 && s < 8.0) || !std::isfinite(amount)) return {};
  const int source = int(s);
  // The LFO's own amount is already in its output.
  return {source, source < 4 ? amount * (envelopes[source].amount + envelopes[source].matrixAmount) : amount};
}

void ControlEngine::slotContribution(int routingColumn, int n, double* out) const {
  // The output is cleared first, and both slots are summed into it. It reads source outputs of the
  // current run only, so runEngine must already have advanced them.
  std::fill_n(out, n, 0.0);
  for (int slot = 0; slot < 2; ++slot) {
    const RoutedSource route = routedSource(slot, routingColumn);
    if (route.source < 0 || route.weight == 0.0) continue;
    const double* values =
        route.source < 4 ? envelopes[route.source].output.data() : lfos[route.source - 4].output.data();
    for (int k = 0; k < n; ++k) out[k] += values[k] * route.weight;
  }
}

void ControlEngine::renderMasterGain(int count, double hostRate, double amplitude) {
  std::array<RoutedSource, 2> routes;
  for (int slot = 0; slot < 2; ++slot) {
    routes[slot] = routedSource(slot, RoutingTable::kMasterAmp);
    // Example: 512 (100 %) becomes weight 1.
    routes[slot].weight /= 512.0; // amounts are % / 100 × 512; the gain adds the fraction
  }
  master.renderBlock(count, hostRate, amplitude, noteMode == 0, routes, midiMatrix);
}

void ControlEngine::addSlotsToRows(int column, int routingColumn, int n) {
  ControlRow* const run = runRows();
  slotContribution(routingColumn, n, scratch_.data());
  for (int k = 0; k < n; ++k) run[k].columns[column] += scratch_[k];
}

void ControlEngine::writePitchWords(int column, bool waveTable, double* pitches, int n) {
  ControlRow* const run = runRows();
  if (!waveTable) {
    // Converted in place, which is why the caller's pitch buffer is overwritten.
    pitch.pitchesToConverterCodes(column, pitches, n, pitches);
    for (int k = 0; k < n; ++k) run[k].columns[column] = pitches[k];
    return;
  }
  // Wave-table pitch: the 24-bit increment goes out in two halves, high half first.
  for (int k = 0; k < n; ++k) {
    ControlRow& row = run[k];
    // Example: word 0x123456 sends 0x123 on an odd row and 0x456 on the next one. lowHalf
    // persists, so an even row that opens a run sends the half stored by the previous run.
    if ((marker + k) % 2 == 1) {
      const uint32_t word = pitchToPhaseIncrement(pitches[k]);
      row.columns[column] = double((word >> 12) & 0xFFF);
      lowHalf[column] = word & 0xFFF;
    } else {
      row.columns[column] = double(lowHalf[column]);
    }
    // The bit is set on every row, high or low half alike.
    row.pitchWordReady |= uint8_t(1u << column);
  }
}

namespace {

// The square is louder and the triangle quieter than the saw at the same level on the unit (a
// factor of 1 leaves a level exactly as it is).
double waveformFactor(int code) { return code == 1 ? 0.6 : code == 2 ? 1.5 : 1.0; }

} // namespace

void ControlEngine::runMono(int n) {
  ControlRow* const run = runRows();
  const double* masterPitch = matrixRow_[MidiMatrix::kMasterPitch];
  double* pitches = scratch_.data();
  double* levelSlots = levelScratch_.data();
  for (int i = 0; i < 3; ++i) {
    const double* vcoPitch = matrixRow_[MidiMatrix::vcoPitch(i)];
    const double* vcoVol = matrixRow_[MidiMatrix::vcoVol(i)];
    const double* glideOffset = glide.output[i].data();
    // pitches holds the slot sum first; the loop then folds it in at 48 semitones per 512, e.g.
    // 128 adds 12 semitones.
    slotContribution(i, n, pitches);
    const double base = transpose + voices[i].pitch + osc[i].tune;
    for (int k = 0; k < n; ++k)
      pitches[k] = base - glideOffset[k] + 12.0 * masterPitch[k] + 12.0 * vcoPitch[k] + pitches[k] * kPitchSlotScale;
    writePitchWords(i, playsWaveTable(i), pitches, n);
    slotContribution(ControlRow::kLevel1 + i, n, levelSlots);
    // The clamp turns every wave-table index into basicShapes(i).
    const uint8_t code = uint8_t(std::clamp(osc[i].waveform, 0, basicShapes(i)));
    const double level = 512.0 * osc[i].amplitude / 100.0;
    const bool power = osc[i].power;
    const double factor = waveformFactor(code);
    for (int k = 0; k < n; ++k) {
      ControlRow& row = run[k];
      row.switches[ControlRow::kWaveform1 + i] = code;
      // Example: amplitude 50 gives level 256. A powered-off oscillator still passes its slot
      // modulation.
      row.columns[ControlRow::kLevel1 + i] = ((power ? level + 512.0 * vcoVol[k] : 0.0) + levelSlots[k]) * factor;
    }
  }
  writePulseWidth(n);
}

void ControlEngine::runPoly(int n) {
  ControlRow* const run = runRows();
  const double* masterPitch = matrixRow_[MidiMatrix::kMasterPitch];
  const double* vcoPitch = matrixRow_[MidiMatrix::kVco1Pitch];
  const double* vcoVol = matrixRow_[MidiMatrix::kVco1Vol];
  // Every voice plays oscillator 1's settings and its routing slots.
  slotContribution(0, n, scratch_.data());
  slotContribution(ControlRow::kLevel1, n, levelScratch_.data());
  const bool waveTable = playsWaveTable(0);
  const double level = osc[0].power ? 512.0 * osc[0].amplitude / 100.0 : 0.0;
  double* pitches = pitchScratch_.data();
  // Pitch and level come from oscillator 1; glide is not applied here, but each voice keeps its
  // own waveform switch.
  for (int i = 0; i < 3; ++i) {
    EnvelopeGenerator& env = voiceEnvelopes[i];
    // Voice envelopes advance here, not in runEngine, so they only move while Note Mode is P.
    env.process(n);
    const double base = transpose + voices[i].pitch + osc[0].tune;
    int code = std::clamp(osc[i].waveform, 0, basicShapes(i));
    if (i == 2 && code == 3) code = 4;
    for (int k = 0; k < n; ++k)
      pitches[k] = base + 12.0 * masterPitch[k] + 12.0 * vcoPitch[k] + scratch_[k] * kPitchSlotScale;
    writePitchWords(i, waveTable, pitches, n);
    const double factor = waveformFactor(code);
    for (int k = 0; k < n; ++k) {
      ControlRow& row = run[k];
      row.switches[ControlRow::kWaveform1 + i] = uint8_t(code);
      // The voice envelope scales the whole level, slot modulation included.
      row.columns[ControlRow::kLevel1 + i] = (level + 512.0 * vcoVol[k] + levelScratch_[k]) * env.output[k] * factor;
    }
  }
  writePulseWidth(n);
}

void ControlEngine::writePulseWidth(int n) {
  ControlRow* const run = runRows();
  const double* pos = matrixRow_[MidiMatrix::kVco1Pos];
  const TuningData& t = pitch.tuning();
  // Example: pulseWidth 0.5 sits halfway into the tuning's window; the matrix position is added
  // before scaling by 512.
  const double setting = t.pulseWidthLow + t.pulseWidthRange * pulseWidth;
  for (int k = 0; k < n; ++k) run[k].columns[ControlRow::kPulseWidth] = 512.0 * (setting + pos[k]);
}

double ControlEngine::keyFollowPitch() const {
  // In poly the voice taken last, capped at index 2, sets the key follow.
  return noteMode == 0 ? voices[0].pitch : voices[std::min<int>(voiceIndex, 2)].pitch;
}

void ControlEngine::runFilter(int n) {
  ControlRow* const run = runRows();
  if (!filter.power) {
    for (int k = 0; k < n; ++k) {
      ControlRow& row = run[k];
      row.columns[ControlRow::kCutoff] = 1180.0;
      row.columns[ControlRow::kResonance] = 50.0;
      row.switches[ControlRow::kFilterType] = 0;
    }
    return;
  }
  filterEnvelope.process(n);
  const double* freq = matrixRow_[MidiMatrix::kFiltFreq];
  const double* res = matrixRow_[MidiMatrix::kFiltRes];
  // Example: cutoff 100 gives 1180 and cutoff 50 gives 690; resonance 50 gives a base of 25.
  const double baseCutoff = std::trunc(200.0 + 980.0 * filter.cutoff / 100.0);
  const double baseResonance = std::trunc(50.0 - 0.5 * filter.resonance);
  const double envelopeWeight = 980.0 * (filterEnvelope.amount + filterEnvelope.matrixAmount);
  // 70 per octave: with transpose 0, note 81 (pitch 12) adds 70.
  const double keyFollow = filter.keyFollow ? (transpose + keyFollowPitch()) * 70.0 / 12.0 : 0.0;
  const double* glideOffset = glide.output[0].data();
  const double* envelope = filterEnvelope.output.data();
  const bool follows = filter.keyFollow;
  const uint8_t type = uint8_t(filter.type == 1 ? 1 : 0);
  for (int k = 0; k < n; ++k) {
    ControlRow& row = run[k];
    double cutoff = baseCutoff + envelopeWeight * envelope[k] + 980.0 * freq[k];
    // The glide offset is taken off in semitones as it stands, unscaled.
    if (follows) cutoff += keyFollow - glideOffset[k];
    row.columns[ControlRow::kCutoff] = cutoff;
    row.columns[ControlRow::kResonance] = baseResonance - 50.0 * res[k];
    row.switches[ControlRow::kFilterType] = type;
  }
}

void ControlEngine::buildRecords(int n) {
  // Records are built even when no ring is connected.
  n = std::clamp(n, 0, kRowCapacity);
  const TuningData& t = pitch.tuning();
  const PulseWidthWindow window(t.pulseWidthLow, t.pulseWidthRange);
  for (int k = 0; k < n; ++k) records[k] = buildRecord(rows[k], window);
}

void ControlEngine::appendFrames(int n) {
  // Only whole frames are sent: 20 rows become 18, that is three frames.
  n = std::clamp(n, 0, kRowCapacity) / 6 * 6;
  buildRecords(n);
  if (!ring_ || ring_->frameCount() <= 0) return;
  const int count = ring_->frameCount();
  int slot = ringSlot(ring_->frameWriteIndex(), count);
  ControlFrame frame;
  for (int f = 0; f < n / 6; ++f) {
    packFrame(&records[6 * f], frame);
    ring_->writeFrame(slot, frame);
    slot = (slot + 1) % count;
    // The write index moves after each frame is written, so the reader never sees a slot before it
    // is filled.
    ring_->setFrameWriteIndex(slot);
  }
}

int ControlEngine::framesQueued() const {
  // Needs a connected ring; it does not check ring_. Example: count 8, write 2, read 6 gives 4, or
  // 3 while a frame is in flight.
  const int count = ring_->frameCount();
  const int write = ringSlot(ring_->frameWriteIndex(), count);
  const int read = ringSlot(ring_->frameReadIndex(), count);
  return std::max(0, ringSlot(write - read, count) - (ring_->frameInFlight() ? 1 : 0));
}

int ControlEngine::firstUnsentSlot() const {
  const int count = ring_->frameCount();
  return ringSlot(ring_->frameWriteIndex() - framesQueued(), count);
}

// Skipped while renderBlock is running. The queued frames are rendered again from the engine's
// current state, in runs of at most kMaxFramesPerRun frames.
void ControlEngine::rerenderQueuedFrames() {
  if (!ring_ || rendering_ || ring_->frameCount() <= 0) return;
  const int count = ring_->frameCount();
  // One look at the read index, which the link thread moves, decides the frames to redo.
  int queued = framesQueued();
  if (queued <= 0) return;
  rendering_ = true;
  // The write index is rewound so the new frames overwrite the queued ones in place.
  ring_->setFrameWriteIndex(ringSlot(ring_->frameWriteIndex() - queued, count));
  // Matrix rows are read from position 0 again for the re-rendered frames.
  blockPosition_ = 0;
  while (queued > 0) {
    const int frames = std::min(queued, kMaxFramesPerRun);
    renderOffset = 0;
    runEngine(6 * frames);
    appendFrames(6 * frames);
    queued -= frames;
  }
  renderOffset = 0;
  rendering_ = false;
}
