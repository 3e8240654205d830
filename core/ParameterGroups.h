// The parameter groups: each group's rows (appended to the table in index order) and, beside them,
// its handler, which turns a parameter's new value into engine state and does whatever else the
// change asks (custom wave tables, re-declared parameters). The plug-in's parameter-change
// notification dispatches to the handlers by index range. The effects' handler is in
// EffectParameters, the partials' in OscillatorWavesHandlers; the switches that start and stop the
// plug-in's own work ("Record", "USB Active", "Tune", "Note Mode") are the plug-in's.
#pragma once

#include "core/ParameterTable.h"

#include <vector>

class ControlEngine;
class IPlugBase;
class OscillatorWavesHandlers;

namespace paramgroups {

// Rows, in the table's order.
void addOscillatorRows(std::vector<ParamRow>& t);
void addFilterRows(std::vector<ParamRow>& t);
void addMasterRows(std::vector<ParamRow>& t);
void addEffectRows(std::vector<ParamRow>& t);
void addEnvelopeRows(std::vector<ParamRow>& t);
void addLfoRows(std::vector<ParamRow>& t);
void addRoutingRows(std::vector<ParamRow>& t);
void addPerformanceRows(std::vector<ParamRow>& t);
void addPartialRows(std::vector<ParamRow>& t);
void addMidiMatrixRows(std::vector<ParamRow>& t);
// "Live Mode" takes its default from the live-mode flag.
void addEditorStateRows(std::vector<ParamRow>& t, bool liveMode);

// Oscillators, 1-15. A waveform beyond the basic shapes loads its custom wave table.
void applyOscillator(ControlEngine& e, OscillatorWavesHandlers& waves, int index, double value);
// LFOs, 86-113. "Sync Active" re-declares the LFO's rate parameter in the form of the new sync
// state (keeping its normalised value) and notifies it.
void applyLfo(ControlEngine& e, IPlugBase& plug, int index, double value);
// Envelopes 1-4, 54-85.
void applyEnvelope(ControlEngine& e, int index, double value);
// Filter and filter envelope, 18-27.
void applyFilter(ControlEngine& e, int index, double value);
// Modulation routing, 114-153.
void applyRouting(ControlEngine& e, int index, double value);
// MIDI matrix, 351-456.
void applyMidiMatrix(ControlEngine& e, int index, double value);
// The engine's part of the general handler: 0, 16, 17, 28-33, 154, 156, 157, 473 (the master
// records take "Master Amount" as its normalised value). Returns false for any other index.
bool applyGeneral(ControlEngine& e, int index, double value, double normalized);
// "Note Mode", 155. Returns true when the mode changed (the plug-in then copies or restores the
// custom tables of oscillators 2 and 3 and, back to mono, notifies their waveform parameters).
bool applyNoteMode(ControlEngine& e, double value);
// "MIDI On", 469: switching off while notes sound is the panic. Returns the value the parameter
// must hold afterwards (nobody can switch it on).
double applyMidiOn(ControlEngine& e, double value);
// Display parameters, 457-468: edit the selected envelope or LFO and its own parameter. When "Env
// Sync Display" changes the sync state, "LFO Freq. Display" is re-declared in the form of that
// state, keeping its normalised value.
void applyDisplay(ControlEngine& e, IPlugBase& plug, int index);

} // namespace paramgroups
