// Delay lines run side by side, one line to a vector lane: the recursion of one line's filters
// waits for the previous sample, so running several lines at once is what keeps the processor
// busy. Each line's output is bit for bit what its own processPlain or processModulated gives.
#pragma once

#include "dsp/DelayLine.h"

// processPlain of four lines on one shared input, each into its own output array. Side by side
// only when all four have their filters on with one filter type, one length and one write
// position, and read at whole-sample delays (as the reverb's lines do); otherwise the lines run
// one after the other.
void processPlainSideBySide(DelayLine* const lines[4], int n, const double* input, double* const output[4]);

// processPlain of two lines, each on its own input into its own output. Side by side when both
// have their filters on with one filter type, four samples at a time when neither reads less
// than four samples behind its write; otherwise the lines run one after the other.
void processPlainPairSideBySide(DelayLine* const lines[2], int n, const double* const input[2],
                                double* const output[2]);

// The reverb's voices, `voices` of them (a multiple of four): voice v is lines[v] (filtered) ->
// lines[voices + v] -> lines[2 * voices + v], each stage processPlain's operations on the output
// of the one before, all voices on one input; voice v's output times left[v] and right[v] is
// added to out0 and out1, voice after voice in order. The first stages' input sections run once
// for all voices (into `filtered`, n samples of scratch) and their history is copied to every
// voice, so this runs only when those sections are equal bit for bit (coefficients and history),
// the first stages share one filter type, the later stages are unfiltered, and every line has no
// dry term, shares one length and write position and reads at a whole-sample position not one
// to three samples behind its write. Returns false, having changed nothing, otherwise.
bool processVoicesSideBySide(DelayLine* lines, int voices, int n, const double* input, const double* left,
                             const double* right, double* filtered, double* out0, double* out1);

// processModulated of two lines, each with its own modulation, input and output.
void processModulatedSideBySide(DelayLine* const lines[2], int n, const double* const modulation[2],
                                const double* const input[2], double* const output[2]);
