// The plug-in's side of the custom waveforms: what the waveform, partial and note-mode handlers and
// the note handling do with OscillatorWaves, and when the wave tables go to the hardware.
#pragma once

#include "dsp/OscillatorWaves.h"

#include <cstdint>

class IPlugBase;

// What the handlers need around them; the plug-in connects it to usbCom and its engine state.
class WaveTablePort {
public:
  virtual ~WaveTablePort() = default;
  virtual bool streaming() const = 0;
  // The oscillator's wave-table message is filled and not yet sent.
  virtual bool tablePending(int osc) const = 0;
  // Fills the oscillator's wave-table message from `table` (128 bytes) and marks it pending.
  virtual void queueWaveTable(int osc, const uint8_t* table) = 0;
  // Sends the pending tables before the frame the link sends next.
  virtual void carryTablesWithCurrentFrame() = 0;
  // Note + Semi + Fine + transpose of what the oscillator plays now.
  virtual double oscillatorPitch(int osc) const = 0;
};

class OscillatorWavesHandlers {
public:
  static constexpr int kOscillators = OscillatorWaves::kOscillators;

  OscillatorWavesHandlers(IPlugBase& plug, OscillatorWaves& waves, WaveTablePort& port);

  // Waveform parameter with a basic shape (0 "Saw", 1 "Square", 2 "Triangle", 3 "Noise"). In poly
  // mode only oscillator 1 takes one. False when the change is ignored; otherwise the caller sets
  // the waveform number (and, in poly mode, those of oscillators 2 and 3).
  bool selectBasicShape(int osc, int shape, bool poly);
  // Waveform parameter selecting library table `table`. Returns the oscillators (bit o) whose
  // waveform number the caller sets to their table marker (3, 3, 4); 0 when ignored.
  int loadTable(int osc, int table, bool poly);
  // Partial handler, parameter index 159..350.
  void partialChanged(int index, bool poly);

  // "Note Mode" to poly, called before note mode becomes poly: oscillators 2 and 3 keep their
  // tables aside and take oscillator 1's; with `firstUsesTable` their partial parameters follow
  // and the tables are uploaded.
  void enterPoly(bool firstUsesTable);
  // "Note Mode" back to mono, for oscillator 2 or 3 (1 or 2) whose waveform number became its
  // table marker: its own table returns, with its partial parameters, and is uploaded.
  void restoreAfterPoly(int osc);

  // Note handling: the band limit for a new note; a changed table is queued for the note's frame
  // (the engine marks that frame).
  void notePitch(int osc, double pitch);

  // Once per processing block: tables that could not go out (link down or a message still pending)
  // go now; after the link starts streaming, every table goes again, since the device may have
  // been replugged. Never allocates.
  void serviceUploads();

private:
  struct Slot {
    int32_t libraryIndex = -1;
    char name[25] = {};
    double amplitudes[OscillatorWaves::kPartials] = {};
  };

  // Writes the oscillator's amplitudes into its partial parameters (dB) and notifies each, with
  // band-limiting and uploading held back until all 64 are done.
  void writePartialParameters(int osc);
  void bandLimitAndUpload(int osc);
  Slot slotOf(int osc) const;
  void setSlot(int osc, const Slot& slot);

  IPlugBase& plug;
  OscillatorWaves& waves;
  WaveTablePort& port;
  bool deferred[kOscillators] = {};
  bool owed[kOscillators] = {};
  bool wasStreaming = false;
  Slot saved[kOscillators] = {};
};
