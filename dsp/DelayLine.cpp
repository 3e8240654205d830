#include "dsp/DelayLine.h"

#include "common/Rates.h"
#include "common/VectorClones.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPhases = DelayLine::kTablePointsPerSample;
constexpr int kTaps = DelayLine::kTaps;

DelayLine::Table buildInterpolationTable() {
  DelayLine::Table table{};
  for (int i = 0; i < DelayLine::kTableSize; ++i) {
    const double x = double(i) / kPhases - 3.0;
    const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    const double window = 0.42 - 0.5 * std::cos(2.0 * kPi * i / (DelayLine::kTableSize - 1)) +
                          0.08 * std::cos(4.0 * kPi * i / (DelayLine::kTableSize - 1));
    table[i] = window * sinc;
  }
  return table;
}

// The same table rearranged so that the six weights of one fractional position sit side by side:
// tap k at fraction f has weight table[trunc((f + 5 - k) * 1365)], and all taps of an output
// sample share f, so one row per 1/1365 of a sample holds them all.
std::vector<double> buildKernelRows(const DelayLine::Table& table) {
  std::vector<double> rows(size_t(kPhases) * kTaps);
  for (int phase = 0; phase < kPhases; ++phase) {
    for (int k = 0; k < kTaps; ++k) rows[size_t(phase) * kTaps + k] = table[phase + (kTaps - 1 - k) * kPhases];
  }
  return rows;
}

} // namespace

const double* DelayLine::kernelRows() {
  static const std::vector<double> rows = buildKernelRows(interpolationTable());
  return rows.data();
}

const DelayLine::Table& DelayLine::interpolationTable() {
  static const Table table = buildInterpolationTable();
  return table;
}

DelayLine::DelayLine(double feedback, double dryGain)
    : feedback(feedback), dryGain(dryGain), table(interpolationTable()), buffer(kInitialLength, 0.0) {
  kernelRows();
}

void DelayLine::setDelay(double d) {
  if (!std::isfinite(d)) return;
  d = std::clamp(d, 0.0, double(kMaxLength - 1));
  if (d > length && !resize(int(d + 1.0))) d = length;
  delay = d;
  modDepth = d - 1.0;
  readPos = writeIndex - d;
  if (readPos < 0.0) readPos += length;
  if (readPos >= length) readPos -= length;
}

bool DelayLine::resize(int newLength) {
  if (newLength <= length) return newLength == length;
  if (newLength > kMaxLength) return false;
  try {
    // Half as much again as asked: a slowing host tempo lengthens the Delay's lines block by block,
    // and each growth should not cost an allocation.
    if (size_t(newLength) > buffer.capacity())
      buffer.reserve(std::min(size_t(kMaxLength), std::max(size_t(newLength), buffer.capacity() * 3 / 2)));
    buffer.resize(size_t(newLength), 0.0);
  } catch (const std::exception&) {
    return false;
  }
  length = newLength;
  return true;
}

void DelayLine::setFilterSampleRate(double fs) {
  inputHighpass.sampleRate = fs;
  feedbackHighpass.sampleRate = fs;
  inputLowpass.sampleRate = fs;
  feedbackLowpass.sampleRate = fs;
}

void DelayLine::designFilters(int type, double cutoff, double effectSampleRate) {
  filterType = std::clamp(type, 0, 2);
  switch (filterType) {
  case 0:
    inputLowpass.designLowpass(cutoff);
    feedbackLowpass.designLowpass(cutoff);
    break;
  case 1:
    inputHighpass.designHighpass(cutoff);
    feedbackHighpass.designHighpass(cutoff);
    break;
  default: {
    inputHighpass.designHighpass(0.3 * cutoff);
    feedbackHighpass.designHighpass(0.3 * cutoff);
    const double upper = std::min(1.7 * cutoff, effectSampleRate * 20000.0 / rates::kHardwareRate);
    inputLowpass.designLowpass(upper);
    feedbackLowpass.designLowpass(upper);
    break;
  }
  }
}

double DelayLine::feedbackChain(double x) {
  switch (filterType) {
  case 0: return feedbackLowpass.process(x);
  case 1: return feedbackHighpass.process(x);
  default: return feedbackHighpass.process(feedbackLowpass.process(x));
  }
}

double DelayLine::inputChain(double x) {
  switch (filterType) {
  case 0: return inputLowpass.process(x);
  case 1: return inputHighpass.process(x);
  default: return inputHighpass.process(inputLowpass.process(x));
  }
}

void DelayLine::processPlain(int n, const double* input, double* output) {
  if (n <= 0) return;
  if (!filterOn) processUnfiltered(n, input, output);
  else if (filterType == 0) processFiltered<0>(n, input, output);
  else if (filterType == 1) processFiltered<1>(n, input, output);
  else processFiltered<2>(n, input, output);
}

// The read position wraps when it reaches the length (not when it passes length - 1), so a
// fractional position never turns negative and the read never repeats cell 0 or skips the last.
// The sections run on local copies: writes into the buffer could otherwise alias their state,
// which would then go through memory on every sample.
template <int Type> void DelayLine::processFiltered(int n, const double* input, double* output) {
  double* cells = buffer.data();
  const double g = feedback;
  const double dry = dryGain;
  BiquadSection fedLow = feedbackLowpass, fedHigh = feedbackHighpass;
  BiquadSection inLow = inputLowpass, inHigh = inputHighpass;
  const int size = length;
  int w = writeIndex;
  double r = readPos;
  for (int i = 0; i < n; ++i) {
    const double x = input[i];
    const double y = cells[int(r)];
    double fed, in;
    if constexpr (Type == 0) {
      fed = fedLow.process(y);
      in = inLow.process(x);
    } else if constexpr (Type == 1) {
      fed = fedHigh.process(y);
      in = inHigh.process(x);
    } else {
      fed = fedHigh.process(fedLow.process(y));
      in = inHigh.process(inLow.process(x));
    }
    cells[w] = fed * g + in;
    output[i] = x * dry + y;
    if (++w >= size) w -= size;
    r += 1.0;
    if (r >= size) r -= size;
  }
  feedbackLowpass = fedLow;
  feedbackHighpass = fedHigh;
  inputLowpass = inLow;
  inputHighpass = inHigh;
  writeIndex = w;
  readPos = r;
}

// Without filters the work runs in stretches where neither position wraps and the cells read do
// not overlap the cells written, so each stretch is a plain loop in vector lanes (four wide in the
// AVX2 clone).
OSTREL_VECTOR_CLONES void DelayLine::processUnfiltered(int n, const double* input, double* output) {
  double* cells = buffer.data();
  const double g = feedback;
  const double dry = dryGain;
  int w = writeIndex;
  double r = readPos;
  for (int i = 0; i < n;) {
    const int read = int(r);
    const int apart = std::max(1, std::abs(w - read));
    const int count = std::min({n - i, length - w, length - read, apart});
    const double* from = cells + read;
    double* to = cells + w;
    const double* x = input + i;
    double* out = output + i;
    int k = 0;
    for (; k + 4 <= count; k += 4) {
      Quad y, in;
      loadQuad(y, from + k);
      loadQuad(in, x + k);
      storeQuad(to + k, y * g + in);
      storeQuad(out + k, in * dry + y);
    }
    for (; k < count; ++k) {
      const double y = from[k];
      to[k] = y * g + x[k];
      out[k] = x[k] * dry + y;
    }
    i += count;
    w += count;
    if (w >= length) w -= length;
    r += count;
    if (r >= length) r -= length;
  }
  writeIndex = w;
  readPos = r;
}

void DelayLine::processModulated(int n, const double* modulation, const double* input, double* output) {
  double* cells = buffer.data();
  const double* rows = kernelRows();
  const int size = length;
  const double depth = modDepth, g = feedback, dry = dryGain, gain = outputGain;
  int w = writeIndex;
  double r = readPos;
  for (int i = 0; i < n; ++i) {
    const double x = input[i];
    double m = modulation[i];
    if (!(m >= -1.0)) m = -1.0; // also catches NaN
    else if (m > 1.0) m = 1.0;
    // Shifted by one length so the position is positive and truncation rounds down.
    const double p = m * depth + r + size;
    const int whole = int(p);
    const int phase = std::min(int((p - whole) * kPhases), kPhases - 1);
    // Taps at trunc(p) - 4 ... trunc(p) + 1, wrapped into the buffer.
    int first = whole - (kTaps - 2) - size;
    while (first < 0) first += size;
    while (first >= size) first -= size;
    const double* weight = rows + phase * kTaps;
    double s;
    if (first + kTaps <= size) {
      const double* tap = cells + first;
      s = (weight[0] * tap[0] + weight[1] * tap[1]) + (weight[2] * tap[2] + weight[3] * tap[3]) +
          (weight[4] * tap[4] + weight[5] * tap[5]);
    } else {
      double t[kTaps];
      for (int k = 0; k < kTaps; ++k) t[k] = cells[first + k < size ? first + k : first + k - size];
      s = (weight[0] * t[0] + weight[1] * t[1]) + (weight[2] * t[2] + weight[3] * t[3]) +
          (weight[4] * t[4] + weight[5] * t[5]);
    }
    cells[w] = s * g + x;
    output[i] = (x * dry + s) * gain;
    if (++w >= size) w -= size;
    r += 1.0;
    if (r >= size) r -= size;
  }
  writeIndex = w;
  readPos = r;
}
