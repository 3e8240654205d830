// Indices of the 474 parameters. Presets and banks store values by these indices, so they never
// change.
#pragma once

namespace param {

// One past the highest index: the last index in use, kLiveMode, is 473.
constexpr int kCount = 474;

// Oscillator group, 0-17. Oscillators are numbered 1 to 3.
constexpr int kOsc1PulseWidth = 0;
// Each oscillator takes five consecutive indices after the shared pulse width: oscillator 1 gets 1
// to 5, oscillator 2 gets 6 to 10, and oscillator 3 gets 11 to 15 (oscAmplitude(3) = 5 + 10 = 15).
// That leaves 16 and 17 for oscillator 3's routing.
constexpr int oscPower(int osc) { return 1 + 5 * (osc - 1); }
constexpr int oscWaveform(int osc) { return 2 + 5 * (osc - 1); }
constexpr int oscSemi(int osc) { return 3 + 5 * (osc - 1); }
constexpr int oscFine(int osc) { return 4 + 5 * (osc - 1); }
constexpr int oscAmplitude(int osc) { return 5 + 5 * (osc - 1); }
constexpr int kOsc3RoutingPower = 16;
constexpr int kOsc3Routing = 17;

// Filter group, 18-27.
constexpr int kFilterPower = 18;
constexpr int kFilterType = 19;
constexpr int kFilterCutoff = 20;
constexpr int kFilterResonance = 21;
constexpr int kFilterKeyFollow = 22;
constexpr int kFilterAttack = 23;
constexpr int kFilterDecay = 24;
constexpr int kFilterSustain = 25;
constexpr int kFilterRelease = 26;
constexpr int kFilterAmount = 27;

// Master group, 28-34.
constexpr int kMasterEnvelopePower = 28;
constexpr int kMasterAttack = 29;
constexpr int kMasterDecay = 30;
constexpr int kMasterSustain = 31;
constexpr int kMasterRelease = 32;
constexpr int kMasterAmount = 33;
constexpr int kMasterAmplitude = 34;

// Multi FX group, 35-40.
constexpr int kMultiFxPower = 35;
constexpr int kMultiFxType = 36;
constexpr int kMultiFxDepth = 37;
constexpr int kMultiFxRate = 38;
constexpr int kMultiFxFeedback = 39;
constexpr int kMultiFxMix = 40;

// Delay group, 41-47.
constexpr int kDelayPower = 41;
constexpr int kDelayType = 42;
constexpr int kDelayLength = 43;
constexpr int kDelayFeedback = 44;
constexpr int kDelayFilterType = 45;
constexpr int kDelayFilterCutoff = 46;
constexpr int kDelayMix = 47;

// Reverb group, 48-53.
constexpr int kReverbPower = 48;
constexpr int kReverbSize = 49;
constexpr int kReverbFeedback = 50;
constexpr int kReverbFilterType = 51;
constexpr int kReverbFilterCutoff = 52;
constexpr int kReverbMix = 53;

// Envelope group, 54-85: envelopes 1 to 4, eight parameters each.
constexpr int kEnvelopeBase = 54;
// The same as kEnvelopeBase + 8 · (env - 1). Adding an EnvelopeOffset gives a parameter:
// envelopeBase(4) + kEnvAmount = 78 + 7 = 85, the group's last index.
constexpr int envelopeBase(int env) { return 54 + 8 * (env - 1); }
enum EnvelopeOffset { kEnvPower, kEnvAttack, kEnvDecay, kEnvSustain, kEnvRelease, kEnvExpMode, kEnvRelMode, kEnvAmount };

// LFO group, 86-113: LFOs 1 to 4, seven parameters each.
constexpr int kLfoBase = 86;
// Seven indices per LFO, with LfoOffset added on top. For example, lfoBase(4) + kLfoAmount = 107 +
// 6 = 113, the group's last index.
constexpr int lfoBase(int lfo) { return 86 + 7 * (lfo - 1); }
enum LfoOffset { kLfoPower, kLfoRate, kLfoWaveform, kLfoPos, kLfoSyncActive, kLfoNoteRetrigger, kLfoAmount };

// Modulation routing group, 114-153: slot 1 or 2, destination 0 to 9.
constexpr int kRoutingBase = 114;
// Each slot holds ten source/amount pairs, so it spans 20 indices. For example, routingSource(2,
// 9) = 114 + 20 + 18 = 152, and its amount is at 153.
constexpr int routingSource(int slot, int destination) { return 114 + 20 * (slot - 1) + 2 * destination; }
constexpr int routingAmount(int slot, int destination) { return routingSource(slot, destination) + 1; }
constexpr int kRoutingDestinations = 10;

// Performance group, 154-158.
constexpr int kMasterTranspose = 154;
constexpr int kNoteMode = 155;
constexpr int kGlideMode = 156;
constexpr int kGlideTime = 157;
constexpr int kRecord = 158;

// Partial group, 159-350: oscillator 1 to 3, partial 1 to 64.
constexpr int kPartialBase = 159;
constexpr int kPartialsPerOscillator = 64;
// Partial k is 1-based, so k - 1 is the offset within the oscillator's 64. For example, partial(3,
// 64) = 159 + 128 + 63 = 350, the group's last index.
constexpr int partial(int osc, int k) { return 159 + 64 * (osc - 1) + (k - 1); }

// MIDI matrix group, 351-456: destination 0 to 52.
constexpr int kMidiMatrixBase = 351;
constexpr int kMidiMatrixDestinations = 53;
// Source and amount alternate for each destination. Destination 52 gives source 351 + 104 = 455
// and amount 456.
constexpr int midiMatrixSource(int destination) { return 351 + 2 * destination; }
constexpr int midiMatrixAmount(int destination) { return 352 + 2 * destination; }

// Editor state group, 457-473.
constexpr int kEnvelopeDisplay = 457;
constexpr int kLfoDisplay = 458;
constexpr int kEnvPowerDisplay = 459;
constexpr int kEnvExpDisplay = 460;
constexpr int kEnvRelDisplay = 461;
constexpr int kLfoPowerDisplay = 462;
constexpr int kLfoFreqDisplay = 463;
constexpr int kLfoAmountDisplay = 464;
constexpr int kLfoWaveDisplay = 465;
constexpr int kLfoPosDisplay = 466;
constexpr int kEnvSyncDisplay = 467;
constexpr int kEnvRetrigDisplay = 468;
constexpr int kMidiOn = 469;
constexpr int kUsbActive = 470;
constexpr int kTune = 471;
constexpr int kReserved = 472;
// The last index, kCount - 1.
constexpr int kLiveMode = 473;

} // namespace param
