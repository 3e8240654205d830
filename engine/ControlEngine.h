// The control-signal engine of one plug-in instance: envelopes, LFOs, the modulation routing and
// the MIDI matrix, notes, voices and glide. Once per host block it renders the block's control
// samples into control rows, limits them into records and writes them to the link as frames of
// six. All state is inline (the plug-in embeds the engine); nothing here allocates.
#pragma once

#include "common/LfoGenerator.h"
#include "common/Rates.h"
#include "engine/ControlFrame.h"
#include "engine/EnvelopeGenerator.h"
#include "engine/FrameRing.h"
#include "engine/Glide.h"
#include "engine/MasterGain.h"
#include "engine/MidiMatrix.h"
#include "engine/PitchConversion.h"
#include "kit/IMidiMsg.h"

#include <array>
#include <cstdint>

// What the engine asks of the plug-in around notes.
class EngineHost {
public:
  virtual ~EngineHost() = default;
  // "MIDI On" follows the note-held flag; the plug-in sets the parameter and redraws.
  virtual void midiOnChanged(bool on) {}
  // A wave-table oscillator must play `semitones` (relative to A4, tune and transpose included):
  // the plug-in recomputes its band-limited table and queues it when it changed.
  virtual void waveTableNote(int oscillator, double semitones) {}
};

struct OscillatorSettings {
  bool power = false;
  // 0.. basic shapes (Saw, Square, Triangle, and Noise on oscillator 3); basicShapes() marks a
  // wave table.
  int32_t waveform = 0;
  int32_t semitone = 0;
  double fine = 0.0;
  double tune = 0.0; // semitone + fine
  double amplitude = 50.0;
};

struct FilterSettings {
  bool power = true;
  int32_t type = 0;
  double cutoff = 100.0;
  int32_t resonance = 50;
  bool keyFollow = false;
};

// Two slots per destination column (oscillator 1-3 pitch, 1-3 level, pulse width, cutoff,
// resonance, master amp). Sources 0-3 are envelopes 1-4, 4-7 LFOs 1-4; amounts are % / 100 × 512.
struct RoutingTable {
  static constexpr int kColumns = 10;
  static constexpr int kMasterAmp = 9;
  std::array<std::array<double, kColumns>, 2> source{};
  std::array<std::array<double, kColumns>, 2> amount{};
};

struct Voice {
  uint8_t held = 0; // the note's velocity; 0 = free
  double pitch = 0.0; // note − 69
};

struct NoteEntry {
  uint8_t velocity = 0; // 0 = released
  uint8_t note = 0;
};

class ControlEngine {
public:
  static constexpr int kRowCapacity = 256;
  // Whole frames that fit in the rows: runs longer than this are split.
  static constexpr int kMaxFramesPerRun = kRowCapacity / 6;
  static constexpr int kMaxRowsPerRun = kMaxFramesPerRun * 6;
  static constexpr int kNoteHistory = 128;
  static constexpr double kControlRate = rates::kControlRate;
  static constexpr double kHardwareRate = rates::kHardwareRate;

  ControlEngine();
  ControlEngine(const ControlEngine&) = delete;
  ControlEngine& operator=(const ControlEngine&) = delete;

  void connect(FrameRing* ring, EngineHost* host) {
    ring_ = ring;
    host_ = host;
  }
  void setTuning(const TuningData& data) { pitch.setTuning(data); }

  // Processing cycle.
  void setTempo(double bpm);
  void transportStarted();
  // Start of every engine block: the MIDI matrix's per-block destinations (envelope times and
  // amounts, LFO rate and gain, effect mixes, glide time).
  void applyMidiMatrix();
  // Renders and sends the control samples of a block of `hardwareSamples` (host frames × 44100 /
  // host rate). With Live Mode off the queued note messages are applied at their positions.
  void renderBlock(double hardwareSamples, const IMidiMsg* queue, int queueCount, double hostRate);
  // The master gain of the same block, `count` host samples, at the "M. Amplitude" level.
  void renderMasterGain(int count, double hostRate, double amplitude);

  int controlSamplesForBlock(double hardwareSamples);
  // The control samples the next block of `hardwareSamples` will render (the same count, without
  // taking the block).
  int rowsForBlock(double hardwareSamples) const;
  // Where an event at host frame `offset` of a block lands, for notes and controllers alike: the
  // control row counted from the block's first row, which sounds `ahead` control samples after the
  // block starts (never before the first row), and the hardware sample of the block's audio.
  static int eventRow(int offset, double hostRate, double ahead);
  // How much later than its offset a queued MIDI event is heard, in host samples: one frame of
  // control samples, rounded up. The engine renders up to a frame beyond each block, so an event
  // placed at its own offset could fall in rows already sent for the unit and sound late by up to
  // that frame; a frame later, every event finds its own row.
  static int eventDelay(double hostRate);
  static int eventHardwareSample(int offset, double hostRate);
  // Renders n control samples into the rows from `renderOffset` (limited to the rows left).
  void runEngine(int n);
  void buildRecords(int n);
  // Records 0..n−1 as n/6 frames at the link's write index.
  void appendFrames(int n);
  // Live Mode: recompute the frames queued but not yet sent, so that a note sounds at once.
  void rerenderQueuedFrames();

  // Notes: a note-on with velocity 0 is a note-off. Dispatches by Note Mode.
  void handleNoteMessage(const IMidiMsg& msg);
  void noteOnMono(const IMidiMsg& msg);
  void noteOffMono(const IMidiMsg& msg);
  void noteOnPoly(const IMidiMsg& msg);
  void noteOffPoly(const IMidiMsg& msg);
  void releaseAll(const IMidiMsg* msg);
  // "MIDI On" switched off while notes sound.
  void panic();
  // Note Mode change: releases everything and forgets the held notes.
  void setNoteMode(int mode);

  static int basicShapes(int oscillator) { return oscillator == 2 ? 4 : 3; }
  // The MIDI note (with fractions) oscillator 0..2 plays now: note + Semi + Fine + transpose (in
  // Note Mode P every voice takes oscillator 1's tune). The wave tables are band-limited for it.
  double oscillatorNote(int oscillator) const {
    const int o = oscillator < 0 ? 0 : oscillator > 2 ? 2 : oscillator;
    return voices[o].pitch + 69 + osc[noteMode == 1 ? 0 : o].tune + transpose;
  }
  bool playsWaveTable(int oscillator) const { return osc[oscillator].waveform >= basicShapes(oscillator); }

  // Envelope records, in the plug-in's order.
  EnvelopeGenerator filterEnvelope;
  std::array<EnvelopeGenerator, 3> voiceEnvelopes;
  std::array<EnvelopeGenerator, 4> envelopes;
  std::array<LfoGenerator, 4> lfos;
  MidiMatrix midiMatrix;
  RoutingTable routing;
  Glide glide;
  PitchConverter pitch;

  std::array<OscillatorSettings, 3> osc;
  FilterSettings filter;
  double pulseWidth = 0.5; // "Oscillator 1 Pulsewidth" / 100
  int32_t routingPower = 0;
  int32_t routingMode = 0; // 0 FM, 1 AM, 2 SYNC, 3 PWM, 4 VCF
  int32_t transpose = 0;
  double glideTime = 0.2; // "Glide Time"; the glide runs with it modulated by "Gl. Time"
  int32_t noteMode = 0;   // 0 M, 1 P
  int32_t liveMode = 0;
  std::array<double, 3> effectMixOffset{}; // "M. FX Mix", "Delay Mix", "Reverb Mix" for this block

  // Notes and voices.
  std::array<Voice, 3> voices;
  std::array<NoteEntry, kNoteHistory> history{};
  int32_t historyPos = 0;
  uint8_t voiceIndex = 2; // so that the first poly note takes voice 0
  bool noteHeld = false;

  // Rows, records and the block's scheduling state.
  std::array<ControlRow, kRowCapacity> rows{};
  std::array<ControlRecord, kRowCapacity> records{};
  int32_t renderOffset = 0;
  double carry = 0.0;
  int32_t marker = 1;              // pitch-half marker of the next row
  std::array<uint32_t, 3> lowHalf{}; // wave-table pitch word sent on the next row

  // The master gain of the returned audio; its history of the modulation sources is written while
  // the link streams.
  MasterGain master;

private:
  // The rows of the run being rendered.
  ControlRow* runRows() { return rows.data() + renderOffset; }
  void renderRows(int n, bool endOfBlock);
  void runMono(int n);
  void runPoly(int n);
  void runFilter(int n);
  void writePulseWidth(int n);
  // What routing slot `slot` of a column adds: its source and the weight of the source's output.
  RoutedSource routedSource(int slot, int routingColumn) const;
  void slotContribution(int routingColumn, int n, double* out) const;
  void addSlotsToRows(int column, int routingColumn, int n);
  // Pitch column `column` of the run's rows from its n pitches (which it may overwrite): converter
  // codes, or the wave-table pitch word's halves as the rows' markers ask.
  void writePitchWords(int column, bool waveTable, double* pitches, int n);
  // The frames written but not yet sent (ring connected), and the slot of the first of them (the
  // write index when none waits).
  int framesQueued() const;
  int firstUnsentSlot() const;
  void startNote(const IMidiMsg& msg);
  double keyFollowPitch() const;

  FrameRing* ring_ = nullptr;
  EngineHost* host_ = nullptr;
  // Control samples of the current block already rendered; MIDI matrix event positions count
  // from the block start.
  int32_t blockPosition_ = 0;
  bool consumeAllEvents_ = false;
  bool rendering_ = false;
  double hostRate_ = kHardwareRate; // of the last block: places the note-off's "Velocity" event
  std::array<const double*, MidiMatrix::kDestinationCount> matrixRow_{};
  std::array<double, kRowCapacity> scratch_{};
  std::array<double, kRowCapacity> levelScratch_{};
  std::array<double, kRowCapacity> pitchScratch_{};
};
