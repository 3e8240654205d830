#include "dsp/LineGroups.h"

#include "common/VectorClones.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Every lane does exactly the operations of the line's own loop, in the same order, so the
// results do not depend on the vector width. The four-wide type compiles to AVX in the AVX2
// clones and to pairs of SSE2 (or NEON) operations elsewhere (dsp/Lanes.h).
namespace {

constexpr int kTaps = DelayLine::kTaps;
constexpr int kPhases = DelayLine::kTablePointsPerSample;

// N BiquadSections, one per lane of V.
template <class V, int N> struct SectionLanes {
  V b0, b1, b2, a1, a2, x1, x2, y1, y2;

  void load(DelayLine* const lines[N], BiquadSection DelayLine::*which) {
    for (int l = 0; l < N; ++l) set(l, lines[l]->*which);
  }

  void store(DelayLine* const lines[N], BiquadSection DelayLine::*which) const {
    for (int l = 0; l < N; ++l) get(l, lines[l]->*which);
  }

  // Lane l takes the section's coefficients and history.
  void set(int l, const BiquadSection& s) {
    b0[l] = s.b0;
    b1[l] = s.b1;
    b2[l] = s.b2;
    a1[l] = s.a1;
    a2[l] = s.a2;
    x1[l] = s.x1;
    x2[l] = s.x2;
    y1[l] = s.y1;
    y2[l] = s.y2;
  }

  // The section takes lane l's history.
  void get(int l, BiquadSection& s) const {
    s.x1 = x1[l];
    s.x2 = x2[l];
    s.y1 = y1[l];
    s.y2 = y2[l];
  }

  // BiquadSection::process on every lane; v holds the input and receives the output.
  [[gnu::always_inline]] void process(V& v) {
    const V y = (b0 * v + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
  }
};

// The filter chains of N lines of one filter type, one line per lane of V: the recirculated
// signal through the feedback sections, the incoming one through the input sections.
template <class V, int N, int Type> struct ChainLanes {
  SectionLanes<V, N> fedLow, fedHigh, inLow, inHigh;

  explicit ChainLanes(DelayLine* const lines[N]) {
    if constexpr (Type != 1) {
      fedLow.load(lines, &DelayLine::feedbackLowpass);
      inLow.load(lines, &DelayLine::inputLowpass);
    }
    if constexpr (Type != 0) {
      fedHigh.load(lines, &DelayLine::feedbackHighpass);
      inHigh.load(lines, &DelayLine::inputHighpass);
    }
  }

  void store(DelayLine* const lines[N]) const {
    if constexpr (Type != 1) {
      fedLow.store(lines, &DelayLine::feedbackLowpass);
      inLow.store(lines, &DelayLine::inputLowpass);
    }
    if constexpr (Type != 0) {
      fedHigh.store(lines, &DelayLine::feedbackHighpass);
      inHigh.store(lines, &DelayLine::inputHighpass);
    }
  }

  // feedbackChain on fed and inputChain on in, lane by lane.
  [[gnu::always_inline]] void process(V& fed, V& in) {
    if constexpr (Type != 1) {
      fedLow.process(fed);
      inLow.process(in);
    }
    if constexpr (Type != 0) {
      fedHigh.process(fed);
      inHigh.process(in);
    }
  }
};

// The positions of one line, advanced as its own loops advance them.
struct Cursor {
  double* cells;
  int size;
  int at;
  double read;

  explicit Cursor(DelayLine& line)
      : cells(line.buffer.data()), size(line.length), at(line.writeIndex), read(line.readPos) {}

  void store(DelayLine& line) const {
    line.writeIndex = at;
    line.readPos = read;
  }

};

template <int Type>
[[gnu::always_inline]] inline void plainFour(DelayLine* const lines[4], int n, const double* input,
                                             double* const output[4]) {
  ChainLanes<Quad, 4, Type> chains(lines);
  Quad g, dry;
  for (int l = 0; l < 4; ++l) {
    g[l] = lines[l]->feedback;
    dry[l] = lines[l]->dryGain;
  }
  // The lines share length and write position (the caller checked), and their read positions
  // are whole numbers, so every position is an integer that wraps like the line's own. Named one
  // by one, not in arrays, so that they stay in registers.
  const int size = lines[0]->length;
  int w = lines[0]->writeIndex;
  int r0 = int(lines[0]->readPos), r1 = int(lines[1]->readPos), r2 = int(lines[2]->readPos),
      r3 = int(lines[3]->readPos);
  double *cells0 = lines[0]->buffer.data(), *cells1 = lines[1]->buffer.data(), *cells2 = lines[2]->buffer.data(),
         *cells3 = lines[3]->buffer.data();
  double *out0 = output[0], *out1 = output[1], *out2 = output[2], *out3 = output[3];
  // Stretches in which no position wraps, so the inner loop only counts.
  for (int i = 0; i < n;) {
    const int count = std::min({n - i, size - w, size - r0, size - r1, size - r2, size - r3});
    const double *in0 = cells0 + r0, *in1 = cells1 + r1, *in2 = cells2 + r2, *in3 = cells3 + r3;
    double *to0 = cells0 + w, *to1 = cells1 + w, *to2 = cells2 + w, *to3 = cells3 + w;
    const double* from = input + i;
    double *o0 = out0 + i, *o1 = out1 + i, *o2 = out2 + i, *o3 = out3 + i;
    for (int k = 0; k < count; ++k) {
      const Quad x = {from[k], from[k], from[k], from[k]};
      const Quad y = {in0[k], in1[k], in2[k], in3[k]};
      Quad fed = y, in = x;
      chains.process(fed, in);
      const Quad cell = fed * g + in;
      const Quad out = x * dry + y;
      to0[k] = cell[0];
      to1[k] = cell[1];
      to2[k] = cell[2];
      to3[k] = cell[3];
      o0[k] = out[0];
      o1[k] = out[1];
      o2[k] = out[2];
      o3[k] = out[3];
    }
    i += count;
    if ((w += count) >= size) w -= size;
    if ((r0 += count) >= size) r0 -= size;
    if ((r1 += count) >= size) r1 -= size;
    if ((r2 += count) >= size) r2 -= size;
    if ((r3 += count) >= size) r3 -= size;
  }
  for (int l = 0; l < 4; ++l) lines[l]->writeIndex = w;
  lines[0]->readPos = r0;
  lines[1]->readPos = r1;
  lines[2]->readPos = r2;
  lines[3]->readPos = r3;
  chains.store(lines);
}

// processPlain of two filtered lines of one filter type, each on its own input and with its own
// length and positions.
template <int Type>
[[gnu::always_inline]] inline void plainPair(DelayLine* const lines[2], int n, const double* const input[2],
                                             double* const output[2]) {
  ChainLanes<Lanes, 2, Type> chains(lines);
  const Lanes g = {lines[0]->feedback, lines[1]->feedback};
  const Lanes dry = {lines[0]->dryGain, lines[1]->dryGain};
  double *cells0 = lines[0]->buffer.data(), *cells1 = lines[1]->buffer.data();
  const int size0 = lines[0]->length, size1 = lines[1]->length;
  int w0 = lines[0]->writeIndex, w1 = lines[1]->writeIndex;
  double r0 = lines[0]->readPos, r1 = lines[1]->readPos;
  const double *in0 = input[0], *in1 = input[1];
  double *out0 = output[0], *out1 = output[1];
  for (int i = 0; i < n; ++i) {
    const Lanes x = {in0[i], in1[i]};
    const Lanes y = {cells0[int(r0)], cells1[int(r1)]};
    Lanes fed = y, in = x;
    chains.process(fed, in);
    const Lanes cell = fed * g + in;
    const Lanes out = x * dry + y;
    cells0[w0] = cell[0];
    cells1[w1] = cell[1];
    out0[i] = out[0];
    out1[i] = out[1];
    if (++w0 >= size0) w0 -= size0;
    if (++w1 >= size1) w1 -= size1;
    r0 += 1.0;
    if (r0 >= size0) r0 -= size0;
    r1 += 1.0;
    if (r1 >= size1) r1 -= size1;
  }
  lines[0]->writeIndex = w0;
  lines[1]->writeIndex = w1;
  lines[0]->readPos = r0;
  lines[1]->readPos = r1;
  chains.store(lines);
}

// The feedback sections of four lines of one filter type, one line per lane.
template <int Type> struct FeedbackLanes {
  SectionLanes<Quad, 4> low, high;

  FeedbackLanes() = default;
  explicit FeedbackLanes(DelayLine* const lines[4]) {
    if constexpr (Type != 1) low.load(lines, &DelayLine::feedbackLowpass);
    if constexpr (Type != 0) high.load(lines, &DelayLine::feedbackHighpass);
  }

  void store(DelayLine* const lines[4]) const {
    if constexpr (Type != 1) low.store(lines, &DelayLine::feedbackLowpass);
    if constexpr (Type != 0) high.store(lines, &DelayLine::feedbackHighpass);
  }

  [[gnu::always_inline]] void process(Quad& v) {
    if constexpr (Type != 1) low.process(v);
    if constexpr (Type != 0) high.process(v);
  }
};

// Rows of four samples of four lines become four samples of all four lines (lane l = line l),
// and back: the same exchange both ways.
[[gnu::always_inline]] inline void transpose(Quad& a, Quad& b, Quad& c, Quad& d) {
  const Quad ab0 = __builtin_shufflevector(a, b, 0, 4, 2, 6), ab1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const Quad cd0 = __builtin_shufflevector(c, d, 0, 4, 2, 6), cd1 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  c = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// One line of a voice during a stretch in which none of the positions wraps.
struct Stretch {
  const double* from;
  double* to;
};

// The lines of four voices: voice v runs first[v] (filtered) -> second[v] -> third[v], each stage
// one processPlain's operations in the same order. The first stages' input sections were run once
// for all voices (`shared`); their feedback sections run one voice per lane.
template <int Type> struct VoiceQuad {
  DelayLine* first[4];
  DelayLine* second[4];
  DelayLine* third[4];
  FeedbackLanes<Type> filters;
  Quad feedback1;
  double feedback2[4], feedback3[4], left[4], right[4];

  [[gnu::always_inline]] VoiceQuad(DelayLine* lines, int voices, int start, const double* gainLeft,
                                   const double* gainRight)
      : first{}, second{}, third{}, feedback1{} {
    for (int v = 0; v < 4; ++v) {
      first[v] = &lines[start + v];
      second[v] = &lines[voices + start + v];
      third[v] = &lines[2 * voices + start + v];
      feedback1[v] = first[v]->feedback;
      feedback2[v] = second[v]->feedback;
      feedback3[v] = third[v]->feedback;
      left[v] = gainLeft[start + v];
      right[v] = gainRight[start + v];
    }
    filters = FeedbackLanes<Type>(first);
  }

  // Four samples from k on (k counted from the stretch's start, as are the arrays). Every read is
  // at least four samples behind or ahead of its line's write (the caller checked), so the reads
  // come before the writes.
  [[gnu::always_inline]] void four(const Stretch (&lines)[3][4], int k, const double* mono, const double* shared,
                                   double* out0, double* out1) {
    // The lines have no dry term, but x * 0.0 + y is kept: it is y except for a read of -0.0 or
    // an infinite input, as in the line's own loop.
    const Quad zero = {};
    Quad x, sum0, sum1, read[4];
    loadQuad(x, mono + k);
    x = x * zero;
    loadQuad(sum0, out0 + k);
    loadQuad(sum1, out1 + k);
#pragma GCC unroll 4
    for (int v = 0; v < 4; ++v) loadQuad(read[v], lines[0][v].from + k);
    // The later stages and the sums need only what the first stages read: they go first, and
    // leave the registers to the feedback filters' recursion.
#pragma GCC unroll 4
    for (int v = 0; v < 4; ++v) {
      const Quad stage1 = x + read[v];
      Quad y2, y3;
      loadQuad(y2, lines[1][v].from + k);
      storeQuad(lines[1][v].to + k, y2 * feedback2[v] + stage1);
      const Quad stage2 = stage1 * zero + y2;
      loadQuad(y3, lines[2][v].from + k);
      storeQuad(lines[2][v].to + k, y3 * feedback3[v] + stage2);
      const Quad stage3 = stage2 * zero + y3;
      sum0 = sum0 + stage3 * left[v];
      sum1 = sum1 + stage3 * right[v];
    }
    storeQuad(out0 + k, sum0);
    storeQuad(out1 + k, sum1);
    transpose(read[0], read[1], read[2], read[3]);
#pragma GCC unroll 4
    for (int s = 0; s < 4; ++s) {
      filters.process(read[s]);
      read[s] = read[s] * feedback1;
    }
    // Back to four samples of each line, where the shared input is the same for all.
    transpose(read[0], read[1], read[2], read[3]);
    Quad in;
    loadQuad(in, shared + k);
#pragma GCC unroll 4
    for (int v = 0; v < 4; ++v) storeQuad(lines[0][v].to + k, read[v] + in);
  }

  // The same operations for the single sample k.
  [[gnu::always_inline]] void one(const Stretch (&lines)[3][4], int k, const double* mono, const double* shared,
                                  double* out0, double* out1) {
    const double x = mono[k] * 0.0;
    double sum0 = out0[k], sum1 = out1[k];
    const Quad read = {lines[0][0].from[k], lines[0][1].from[k], lines[0][2].from[k], lines[0][3].from[k]};
    Quad fed = read;
    filters.process(fed);
    const Quad cell = fed * feedback1 + shared[k];
    const Quad stage1 = x + read;
#pragma GCC unroll 4
    for (int v = 0; v < 4; ++v) {
      lines[0][v].to[k] = cell[v];
      const double y2 = lines[1][v].from[k];
      lines[1][v].to[k] = y2 * feedback2[v] + stage1[v];
      const double stage2 = stage1[v] * 0.0 + y2;
      const double y3 = lines[2][v].from[k];
      lines[2][v].to[k] = y3 * feedback3[v] + stage2;
      const double stage3 = stage2 * 0.0 + y3;
      sum0 = sum0 + stage3 * left[v];
      sum1 = sum1 + stage3 * right[v];
    }
    out0[k] = sum0;
    out1[k] = sum1;
  }

  // All n samples, in stretches in which no position wraps.
  [[gnu::always_inline]] void run(int n, const double* mono, const double* shared, double* out0, double* out1) {
    DelayLine* const* stages[3] = {first, second, third};
    const int size = first[0]->length;
    int w = first[0]->writeIndex;
    int read[3][4];
    for (int s = 0; s < 3; ++s)
      for (int v = 0; v < 4; ++v) read[s][v] = int(stages[s][v]->readPos);
    for (int i = 0; i < n;) {
      int count = std::min(n - i, size - w);
      Stretch lines[3][4];
      for (int s = 0; s < 3; ++s) {
        for (int v = 0; v < 4; ++v) {
          count = std::min(count, size - read[s][v]);
          double* cells = stages[s][v]->buffer.data();
          lines[s][v] = {cells + read[s][v], cells + w};
        }
      }
      int k = 0;
      for (; k + 4 <= count; k += 4) four(lines, k, mono + i, shared + i, out0 + i, out1 + i);
      for (; k < count; ++k) one(lines, k, mono + i, shared + i, out0 + i, out1 + i);
      i += count;
      if ((w += count) >= size) w -= size;
      for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 4; ++v)
          if ((read[s][v] += count) >= size) read[s][v] -= size;
    }
    for (int s = 0; s < 3; ++s) {
      for (int v = 0; v < 4; ++v) {
        stages[s][v]->writeIndex = w;
        stages[s][v]->readPos = read[s][v];
      }
    }
    filters.store(first);
  }
};

// The input sections of a filtered line, run on n samples.
template <int Type>
[[gnu::always_inline]] inline void filterInput(DelayLine& line, int n, const double* input, double* output) {
  BiquadSection low = line.inputLowpass, high = line.inputHighpass;
  for (int i = 0; i < n; ++i) {
    double x = input[i];
    if constexpr (Type != 1) x = low.process(x);
    if constexpr (Type != 0) x = high.process(x);
    output[i] = x;
  }
  line.inputLowpass = low;
  line.inputHighpass = high;
}

template <int Type>
[[gnu::always_inline]] inline void voicesOfType(DelayLine* lines, int voices, int n, const double* input,
                                                const double* left, const double* right, double* filtered,
                                                double* out0, double* out1) {
  filterInput<Type>(lines[0], n, input, filtered);
  for (int v = 1; v < voices; ++v) {
    lines[v].inputLowpass = lines[0].inputLowpass;
    lines[v].inputHighpass = lines[0].inputHighpass;
  }
  for (int start = 0; start < voices; start += 4) {
    VoiceQuad<Type> quad(lines, voices, start, left, right);
    quad.run(n, input, filtered, out0, out1);
  }
}

// Whether the voices can run side by side: every line without a dry term (a gain of +0.0), with
// one length and one write position and a whole-sample read position not one to three samples
// behind the write, the first stages
// filtered with one type and with input sections equal bit for bit, coefficients and history,
// the later stages unfiltered.
bool voicesCanShare(const DelayLine* lines, int voices) {
  const DelayLine& lead = lines[0];
  const int size = lead.length;
  for (int l = 0; l < 3 * voices; ++l) {
    const DelayLine& line = lines[l];
    if (line.length != size || line.writeIndex != lead.writeIndex || line.filterOn != (l < voices)) return false;
    if (line.dryGain != 0.0 || std::signbit(line.dryGain)) return false;
    if (!(line.readPos >= 0.0 && line.readPos < size && line.readPos == double(int(line.readPos)))) return false;
    int behind = line.writeIndex - int(line.readPos);
    if (behind < 0) behind += size;
    if (behind >= 1 && behind <= 3) return false;
  }
  for (int v = 1; v < voices; ++v) {
    const DelayLine& line = lines[v];
    if (line.filterType != lead.filterType) return false;
    if (lead.filterType != 1 && std::memcmp(&line.inputLowpass, &lead.inputLowpass, sizeof(BiquadSection)) != 0)
      return false;
    if (lead.filterType != 0 && std::memcmp(&line.inputHighpass, &lead.inputHighpass, sizeof(BiquadSection)) != 0)
      return false;
  }
  return true;
}

// Both filter chains of two lines of one filter type in the four lanes of one vector: lane l
// the feedback chain of line l, lane 2 + l its input chain. The chains' inputs are known ahead
// (the input, and cells written at least four samples before), so the four recursions run
// together, four samples at a time.
template <int Type> struct PairChains {
  SectionLanes<Quad, 4> low, high;

  explicit PairChains(DelayLine* const lines[2]) {
    for (int l = 0; l < 2; ++l) {
      low.set(l, lines[l]->feedbackLowpass);
      low.set(2 + l, lines[l]->inputLowpass);
      high.set(l, lines[l]->feedbackHighpass);
      high.set(2 + l, lines[l]->inputHighpass);
    }
  }

  void store(DelayLine* const lines[2]) const {
    for (int l = 0; l < 2; ++l) {
      if constexpr (Type != 1) {
        low.get(l, lines[l]->feedbackLowpass);
        low.get(2 + l, lines[l]->inputLowpass);
      }
      if constexpr (Type != 0) {
        high.get(l, lines[l]->feedbackHighpass);
        high.get(2 + l, lines[l]->inputHighpass);
      }
    }
  }

  [[gnu::always_inline]] void process(Quad& v) {
    if constexpr (Type != 1) low.process(v);
    if constexpr (Type != 0) high.process(v);
  }
};

// plainPair in four-sample steps: the reads of a step and the line's inputs, transposed, give one
// vector of chain inputs per sample; the chains' outputs, transposed back, make four cells of
// each line at once. Every read must lie at least four samples behind or ahead of its line's
// write (the caller checked). Read positions may be fractional: the cell read is the whole part,
// which moves and wraps as the position does. The line's own loop adds 1.0 a sample, which rounds
// only where the position passes a power of two; a stretch no longer than the position's whole
// part passes at most one, so adding the count at once ends where the samples one by one end.
template <int Type>
[[gnu::always_inline]] inline void plainPairInSteps(DelayLine* const lines[2], int n, const double* const input[2],
                                                    double* const output[2]) {
  PairChains<Type> chains(lines);
  const double g0 = lines[0]->feedback, g1 = lines[1]->feedback;
  const double dry0 = lines[0]->dryGain, dry1 = lines[1]->dryGain;
  double *cells0 = lines[0]->buffer.data(), *cells1 = lines[1]->buffer.data();
  const int size0 = lines[0]->length, size1 = lines[1]->length;
  int w0 = lines[0]->writeIndex, w1 = lines[1]->writeIndex;
  double r0 = lines[0]->readPos, r1 = lines[1]->readPos;
  for (int i = 0; i < n;) {
    const int at0 = int(r0), at1 = int(r1);
    int count = std::min({n - i, size0 - w0, size1 - w1, size0 - at0, size1 - at1});
    if (r0 != at0) count = std::min(count, std::max(1, at0));
    if (r1 != at1) count = std::min(count, std::max(1, at1));
    const double *from0 = cells0 + at0, *from1 = cells1 + at1;
    double *to0 = cells0 + w0, *to1 = cells1 + w1;
    const double *in0 = input[0] + i, *in1 = input[1] + i;
    double *out0 = output[0] + i, *out1 = output[1] + i;
    int k = 0;
    for (; k + 4 <= count; k += 4) {
      Quad y0, y1, x0, x1;
      loadQuad(y0, from0 + k);
      loadQuad(y1, from1 + k);
      loadQuad(x0, in0 + k);
      loadQuad(x1, in1 + k);
      // One vector per sample going through the chains, then one per signal again.
      Quad v0 = y0, v1 = y1, v2 = x0, v3 = x1;
      transpose(v0, v1, v2, v3);
      chains.process(v0);
      chains.process(v1);
      chains.process(v2);
      chains.process(v3);
      transpose(v0, v1, v2, v3);
      storeQuad(to0 + k, v0 * g0 + v2);
      storeQuad(to1 + k, v1 * g1 + v3);
      storeQuad(out0 + k, x0 * dry0 + y0);
      storeQuad(out1 + k, x1 * dry1 + y1);
    }
    for (; k < count; ++k) {
      const double y0 = from0[k], y1 = from1[k], x0 = in0[k], x1 = in1[k];
      Quad chain = {y0, y1, x0, x1};
      chains.process(chain);
      to0[k] = chain[0] * g0 + chain[2];
      to1[k] = chain[1] * g1 + chain[3];
      out0[k] = x0 * dry0 + y0;
      out1[k] = x1 * dry1 + y1;
    }
    i += count;
    if ((w0 += count) >= size0) w0 -= size0;
    if ((w1 += count) >= size1) w1 -= size1;
    r0 += count;
    if (r0 >= size0) r0 -= size0;
    r1 += count;
    if (r1 >= size1) r1 -= size1;
  }
  lines[0]->writeIndex = w0;
  lines[1]->writeIndex = w1;
  lines[0]->readPos = r0;
  lines[1]->readPos = r1;
  chains.store(lines);
}

// Whether the line's reads stay out of the cells its four-sample steps write: the read position
// inside the buffer and the cell read not one to three samples behind the write; and whether the
// steps read the cells the line's own loop reads.
bool readsClearOfSteps(const DelayLine& line) {
  if (!(line.readPos >= 0.0 && line.readPos < line.length)) return false;
  // A fraction within a rounding of the next whole number could be rounded up to it on the way,
  // moving the cell read by one where the steps would not.
  if (std::floor(line.readPos) + 1.0 - line.readPos < 0x1p-26) return false;
  int behind = line.writeIndex - int(line.readPos);
  if (behind < 0) behind += line.length;
  return behind < 1 || behind > 3;
}

typedef int32_t Ints __attribute__((vector_size(16)));
typedef int64_t Longs __attribute__((vector_size(32)));

constexpr int kStretch = 64;

// The read positions of a stretch of samples, as the line's own loop steps them; the cursor's
// read position moves on by the stretch.
[[gnu::always_inline]] inline void stepReads(Cursor& line, int count, double* read) {
  // The loop adds 1.0 a sample, which rounds only where the position passes a power of two. A
  // stretch no longer than its first position passes at most one, and then every position is the
  // single rounding of first + k; where it also stays a whole sample short of the length, none
  // wraps, and the positions are worked out four at a time.
  const double first = line.read;
  if (first >= count && first + count <= line.size - 1) {
    Quad offset = {0.0, 1.0, 2.0, 3.0};
    int k = 0;
    for (; k + 4 <= count; k += 4) {
      storeQuad(read + k, first + offset);
      offset += 4.0;
    }
    for (; k < count; ++k) read[k] = first + k;
    line.read = first + count;
    return;
  }
  for (int k = 0; k < count; ++k) {
    read[k] = line.read;
    line.read += 1.0;
    if (line.read >= line.size) line.read -= line.size;
  }
}

// Where the modulated reads of a stretch of samples sit: for each sample its weights' row and its
// first tap (taps trunc(p) - 4 ... trunc(p) + 1 for a read at p, the read position shifted by one
// length and moved by the modulation; see processModulated), as addresses. They depend on the
// modulation and the read positions alone, not on what the line holds, so they are worked out
// ahead of the samples, four at a time. Returns whether any read's six taps wrap around the
// buffer's end.
[[gnu::always_inline]] inline bool locateReads(const Cursor& line, double depth, const double* modulation,
                                               const double* read, int count, const double** row,
                                               const double** first) {
  const double* rows = DelayLine::kernelRows();
  const int size = line.size;
  // With the read positions inside the buffer (stepped from a first one inside it) and the depth
  // at least six cells short of the length, the first tap lies within one length of the buffer,
  // so one correction each way brings it inside.
  const bool bounded = count > 0 && read[0] >= 0.0 && read[0] < size && std::abs(depth) + kTaps <= size;
  bool wraps = false;
  int k = 0;
  if (bounded) {
    const Quad lowest = {-1.0, -1.0, -1.0, -1.0}, highest = {1.0, 1.0, 1.0, 1.0};
    Ints beyond = {0, 0, 0, 0};
    for (; k + 4 <= count; k += 4) {
      Quad m, r;
      loadQuad(m, modulation + k);
      loadQuad(r, read + k);
      m = m >= lowest ? m : lowest; // also catches NaN
      m = m > highest ? highest : m;
      const Quad p = m * depth + r + double(size);
      const Ints whole = __builtin_convertvector(p, Ints);
      Ints phase = __builtin_convertvector((p - __builtin_convertvector(whole, Quad)) * double(kPhases), Ints);
      phase = phase < kPhases - 1 ? phase : kPhases - 1;
      Ints at = whole - (kTaps - 2) - size;
      at += at < 0 ? size : 0;
      at -= at >= size ? size : 0;
      beyond |= at > size - kTaps;
      // Addresses as 64-bit lanes: each row is kTaps doubles, each cell one.
      const Longs rowAddress = __builtin_convertvector(phase * int(kTaps * sizeof(double)), Longs) + int64_t(rows);
      const Longs firstAddress =
          (__builtin_convertvector(at, Longs) << 3) + int64_t(line.cells);
      std::memcpy(row + k, &rowAddress, sizeof rowAddress);
      std::memcpy(first + k, &firstAddress, sizeof firstAddress);
    }
    wraps = (beyond[0] | beyond[1] | beyond[2] | beyond[3]) != 0;
  }
  for (; k < count; ++k) {
    double m = modulation[k];
    if (!(m >= -1.0)) m = -1.0; // also catches NaN
    else if (m > 1.0) m = 1.0;
    const double p = m * depth + read[k] + size;
    const int whole = int(p);
    row[k] = rows + std::min(int((p - whole) * kPhases), kPhases - 1) * kTaps;
    int at = whole - (kTaps - 2) - size;
    while (at < 0) at += size;
    while (at >= size) at -= size;
    first[k] = line.cells + at;
    wraps = wraps || at > size - kTaps;
  }
  return wraps;
}

// The six taps from `first` on; where they may wrap around the buffer's end, the ones that do are
// copied to `wrapped`.
template <bool MayWrap>
[[gnu::always_inline]] inline const double* taps(const Cursor& line, const double* first, double* wrapped) {
  if (!MayWrap || first <= line.cells + (line.size - kTaps)) return first;
  const int64_t at = first - line.cells;
  for (int k = 0; k < kTaps; ++k) wrapped[k] = line.cells[at + k < line.size ? at + k : at + k - line.size];
  return wrapped;
}

// The reads of a stretch of two lines, located ahead: weights' rows and first taps per sample.
struct Located {
  const double *row0[kStretch], *first0[kStretch], *row1[kStretch], *first1[kStretch];
};

// Two lanes: the weights of both lines' reads are multiplied pairwise and the pairs summed lane
// by lane in the single line's order, ((w0 t0 + w1 t1) + (w2 t2 + w3 t3)) + (w4 t4 + w5 t5).
template <bool MayWrap>
[[gnu::always_inline]] inline void modulatedStretch(const Cursor& left, const Cursor& right, const Located& at,
                                                    int count, const double* in0, const double* in1, double* out0,
                                                    double* out1, Lanes g, Lanes dry, Lanes gain) {
  double *cells0 = left.cells + left.at, *cells1 = right.cells + right.at;
  for (int i = 0; i < count; ++i) {
    const Lanes x = {in0[i], in1[i]};
    double wrapped0[kTaps], wrapped1[kTaps];
    const double *w0 = at.row0[i], *w1 = at.row1[i];
    const double* t0 = taps<MayWrap>(left, at.first0[i], wrapped0);
    const double* t1 = taps<MayWrap>(right, at.first1[i], wrapped1);
    // Taps 0-3 of both lines in two four-wide products, whose neighbouring lanes are added
    // pairwise into {a of line 0, a of line 1, b of line 0, b of line 1}; taps 4 and 5 in two-wide.
    Quad weights0, taps0, weights1, taps1;
    loadQuad(weights0, w0);
    loadQuad(taps0, t0);
    loadQuad(weights1, w1);
    loadQuad(taps1, t1);
    const Quad ab0 = weights0 * taps0, ab1 = weights1 * taps1;
    const Quad ab = __builtin_shufflevector(ab0, ab1, 0, 4, 2, 6) + __builtin_shufflevector(ab0, ab1, 1, 5, 3, 7);
    const Lanes c0 = loadLanes(w0 + 4) * loadLanes(t0 + 4), c1 = loadLanes(w1 + 4) * loadLanes(t1 + 4);
    const Lanes c = __builtin_shufflevector(c0, c1, 0, 2) + __builtin_shufflevector(c0, c1, 1, 3);
    const Lanes s = (__builtin_shufflevector(ab, ab, 0, 1) + __builtin_shufflevector(ab, ab, 2, 3)) + c;
    const Lanes cell = s * g + x;
    const Lanes out = (x * dry + s) * gain;
    cells0[i] = cell[0];
    cells1[i] = cell[1];
    out0[i] = out[0];
    out1[i] = out[1];
  }
}

} // namespace

OSTREL_VECTOR_CLONES void
processPlainSideBySide(DelayLine* const lines[4], int n, const double* input, double* const output[4]) {
  if (n <= 0) return;
  const DelayLine& first = *lines[0];
  bool together = true;
  for (int l = 0; l < 4; ++l) {
    const DelayLine& line = *lines[l];
    together = together && line.filterOn && line.filterType == first.filterType && line.length == first.length &&
               line.writeIndex == first.writeIndex && line.readPos == std::floor(line.readPos);
  }
  if (!together) {
    for (int l = 0; l < 4; ++l) lines[l]->processPlain(n, input, output[l]);
    return;
  }
  if (first.filterType == 0) plainFour<0>(lines, n, input, output);
  else if (first.filterType == 1) plainFour<1>(lines, n, input, output);
  else plainFour<2>(lines, n, input, output);
}

OSTREL_VECTOR_CLONES void
processPlainPairSideBySide(DelayLine* const lines[2], int n, const double* const input[2], double* const output[2]) {
  if (n <= 0) return;
  if (!lines[0]->filterOn || !lines[1]->filterOn || lines[0]->filterType != lines[1]->filterType) {
    for (int l = 0; l < 2; ++l) lines[l]->processPlain(n, input[l], output[l]);
    return;
  }
  if (readsClearOfSteps(*lines[0]) && readsClearOfSteps(*lines[1])) {
    if (lines[0]->filterType == 0) plainPairInSteps<0>(lines, n, input, output);
    else if (lines[0]->filterType == 1) plainPairInSteps<1>(lines, n, input, output);
    else plainPairInSteps<2>(lines, n, input, output);
    return;
  }
  if (lines[0]->filterType == 0) plainPair<0>(lines, n, input, output);
  else if (lines[0]->filterType == 1) plainPair<1>(lines, n, input, output);
  else plainPair<2>(lines, n, input, output);
}

OSTREL_VECTOR_CLONES bool processVoicesSideBySide(DelayLine* lines, int voices, int n, const double* input,
                                                const double* left, const double* right, double* filtered,
                                                double* out0, double* out1) {
  if (n <= 0 || voices <= 0 || voices % 4 != 0 || !voicesCanShare(lines, voices)) return false;
  if (lines[0].filterType == 0) voicesOfType<0>(lines, voices, n, input, left, right, filtered, out0, out1);
  else if (lines[0].filterType == 1) voicesOfType<1>(lines, voices, n, input, left, right, filtered, out0, out1);
  else voicesOfType<2>(lines, voices, n, input, left, right, filtered, out0, out1);
  return true;
}

// The samples run in stretches in which neither write position wraps. Lines at one read position
// in buffers of one length (the chorus types' lines) step their read positions once for both.
OSTREL_VECTOR_CLONES void
processModulatedSideBySide(DelayLine* const lines[2], int n, const double* const modulation[2],
                           const double* const input[2], double* const output[2]) {
  Cursor left(*lines[0]), right(*lines[1]);
  const Lanes g = {lines[0]->feedback, lines[1]->feedback};
  const Lanes dry = {lines[0]->dryGain, lines[1]->dryGain};
  const Lanes gain = {lines[0]->outputGain, lines[1]->outputGain};
  for (int start = 0; start < n;) {
    const int count = std::min({kStretch, n - start, left.size - left.at, right.size - right.at});
    double read0[kStretch], read1[kStretch];
    const bool shared = left.read == right.read && left.size == right.size;
    stepReads(left, count, read0);
    if (shared) right.read = left.read;
    else stepReads(right, count, read1);
    Located at;
    const bool wraps0 = locateReads(left, lines[0]->modDepth, modulation[0] + start, read0, count, at.row0, at.first0);
    const bool wraps1 = locateReads(right, lines[1]->modDepth, modulation[1] + start, shared ? read0 : read1, count,
                                    at.row1, at.first1);
    const double *in0 = input[0] + start, *in1 = input[1] + start;
    double *out0 = output[0] + start, *out1 = output[1] + start;
    if (wraps0 || wraps1) modulatedStretch<true>(left, right, at, count, in0, in1, out0, out1, g, dry, gain);
    else modulatedStretch<false>(left, right, at, count, in0, in1, out0, out1, g, dry, gain);
    start += count;
    if ((left.at += count) >= left.size) left.at -= left.size;
    if ((right.at += count) >= right.size) right.at -= right.size;
  }
  left.store(*lines[0]);
  right.store(*lines[1]);
}
