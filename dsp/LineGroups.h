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
// have their filters on with one filter type; otherwise the lines run one after the other.
void processPlainPairSideBySide(DelayLine* const lines[2], int n, const double* const input[2],
                                double* const output[2]);

// processModulated of two lines, each with its own modulation, input and output.
void processModulatedSideBySide(DelayLine* const lines[2], int n, const double* const modulation[2],
                                const double* const input[2], double* const output[2]);
