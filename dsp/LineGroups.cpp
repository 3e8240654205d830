#include "dsp/LineGroups.h"

#include "common/VectorClones.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>

// Every lane does exactly the operations of the line's own loop, in the same order, so the
// results do not depend on the vector width. The four-wide type compiles to AVX in the AVX2
// clones and to pairs of SSE2 (or NEON) operations elsewhere (dsp/Lanes.h).
namespace {

constexpr int kTaps = DelayLine::kTaps;
constexpr int kPhases = DelayLine::kTablePointsPerSample;

// Four BiquadSections, one per lane.
struct SectionLanes {
  Quad b0, b1, b2, a1, a2, x1, x2, y1, y2;

  void load(DelayLine* const lines[4], BiquadSection DelayLine::*which) {
    for (int l = 0; l < 4; ++l) {
      const BiquadSection& s = lines[l]->*which;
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
  }

  void store(DelayLine* const lines[4], BiquadSection DelayLine::*which) const {
    for (int l = 0; l < 4; ++l) {
      BiquadSection& s = lines[l]->*which;
      s.x1 = x1[l];
      s.x2 = x2[l];
      s.y1 = y1[l];
      s.y2 = y2[l];
    }
  }

  // BiquadSection::process on every lane; v holds the input and receives the output.
  [[gnu::always_inline]] void process(Quad& v) {
    const Quad y = (b0 * v + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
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

  // Writes this sample's cell and moves on by one sample.
  [[gnu::always_inline]] void put(double cell) {
    cells[at] = cell;
    advance();
  }

  [[gnu::always_inline]] void advance() {
    if (++at >= size) at -= size;
    read += 1.0;
    if (read >= size) read -= size;
  }
};

template <int Type>
[[gnu::always_inline]] inline void plainFour(DelayLine* const lines[4], int n, const double* input,
                                             double* const output[4]) {
  SectionLanes fedLow, fedHigh, inLow, inHigh;
  if constexpr (Type != 1) {
    fedLow.load(lines, &DelayLine::feedbackLowpass);
    inLow.load(lines, &DelayLine::inputLowpass);
  }
  if constexpr (Type != 0) {
    fedHigh.load(lines, &DelayLine::feedbackHighpass);
    inHigh.load(lines, &DelayLine::inputHighpass);
  }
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
      if constexpr (Type != 1) {
        fedLow.process(fed);
        inLow.process(in);
      }
      if constexpr (Type != 0) {
        fedHigh.process(fed);
        inHigh.process(in);
      }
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
  if constexpr (Type != 1) {
    fedLow.store(lines, &DelayLine::feedbackLowpass);
    inLow.store(lines, &DelayLine::inputLowpass);
  }
  if constexpr (Type != 0) {
    fedHigh.store(lines, &DelayLine::feedbackHighpass);
    inHigh.store(lines, &DelayLine::inputHighpass);
  }
}

// Where the six taps of a modulated read at p (shifted by one length, see processModulated) sit,
// and the row of their weights. Taps that wrap around the buffer's end are copied to `wrapped`.
[[gnu::always_inline]] inline const double* findTaps(const Cursor& at, const double* rows, double p,
                                                     const double*& weights, double* wrapped) {
  const int whole = int(p);
  const int phase = std::min(int((p - whole) * kPhases), kPhases - 1);
  weights = rows + phase * kTaps;
  int first = whole - (kTaps - 2) - at.size;
  while (first < 0) first += at.size;
  while (first >= at.size) first -= at.size;
  if (first + kTaps <= at.size) return at.cells + first;
  for (int k = 0; k < kTaps; ++k) wrapped[k] = at.cells[first + k < at.size ? first + k : first + k - at.size];
  return wrapped;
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

// Two lanes: the weights of both lines' reads are multiplied pairwise and the pairs summed lane
// by lane in the single line's order, ((w0 t0 + w1 t1) + (w2 t2 + w3 t3)) + (w4 t4 + w5 t5).
OSTREL_VECTOR_CLONES void
processModulatedSideBySide(DelayLine* const lines[2], int n, const double* const modulation[2],
                           const double* const input[2], double* const output[2]) {
  const double* rows = DelayLine::kernelRows();
  Cursor left(*lines[0]), right(*lines[1]);
  double *out0 = output[0], *out1 = output[1];
  const Lanes depth = {lines[0]->modDepth, lines[1]->modDepth};
  const Lanes g = {lines[0]->feedback, lines[1]->feedback};
  const Lanes dry = {lines[0]->dryGain, lines[1]->dryGain};
  const Lanes gain = {lines[0]->outputGain, lines[1]->outputGain};
  const Lanes size = {double(left.size), double(right.size)};
  const Lanes lowest = {-1.0, -1.0}, highest = {1.0, 1.0};
  for (int i = 0; i < n; ++i) {
    const Lanes x = {input[0][i], input[1][i]};
    Lanes m = {modulation[0][i], modulation[1][i]};
    m = m >= lowest ? m : lowest; // also catches NaN
    m = m > highest ? highest : m;
    const Lanes p = m * depth + Lanes{left.read, right.read} + size;
    const double *w0, *w1;
    double wrapped0[kTaps], wrapped1[kTaps];
    const double* t0 = findTaps(left, rows, p[0], w0, wrapped0);
    const double* t1 = findTaps(right, rows, p[1], w1, wrapped1);
    const Lanes a0 = loadLanes(w0) * loadLanes(t0), a1 = loadLanes(w1) * loadLanes(t1);
    const Lanes b0 = loadLanes(w0 + 2) * loadLanes(t0 + 2), b1 = loadLanes(w1 + 2) * loadLanes(t1 + 2);
    const Lanes c0 = loadLanes(w0 + 4) * loadLanes(t0 + 4), c1 = loadLanes(w1 + 4) * loadLanes(t1 + 4);
    const Lanes a = Lanes{a0[0], a1[0]} + Lanes{a0[1], a1[1]};
    const Lanes b = Lanes{b0[0], b1[0]} + Lanes{b0[1], b1[1]};
    const Lanes c = Lanes{c0[0], c1[0]} + Lanes{c0[1], c1[1]};
    const Lanes s = (a + b) + c;
    const Lanes cell = s * g + x;
    const Lanes out = (x * dry + s) * gain;
    left.put(cell[0]);
    right.put(cell[1]);
    out0[i] = out[0];
    out1[i] = out[1];
  }
  left.store(*lines[0]);
  right.store(*lines[1]);
}
