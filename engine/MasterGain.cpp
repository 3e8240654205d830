#include "engine/MasterGain.h"

#include "common/Rates.h"

#include "common/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kControlRate = rates::kControlRate;
constexpr double kHardwareRate = rates::kHardwareRate;

typedef double Quad __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(16)));

// What a part of a block makes its gains of.
struct GainSources {
  double amplitude;
  const double* routed; // what the routing slots add at each sample, or null where they add nothing
  const double* ampRow; // the "Amp" row at the hardware rate
  int rowLast;          // its last cell
  double hardwarePerHost;
  const double* shape; // the master envelope's output
  bool mono;
  bool silentStart;
};

// Samples [from, to) of a part into dst[0], dst[1], ...: the level plus what the routing slots add
// plus the "Amp" row's cell, scaled by the envelope (Note Mode M) or silent until the envelope has
// sounded (Note Mode P), within 0..1. Four at a time in the same operations as one at a time.
OSTREL_VECTOR_CLONES void shapeGains(const GainSources& in, int from, int to, double* dst) {
  const double unrouted = in.amplitude + 0.0;
  int i = from;
  Quad at = {double(i), double(i + 1), double(i + 2), double(i + 3)};
  for (; i + 4 <= to; i += 4, at += 4.0) {
    Quad g;
    if (in.routed) {
      std::memcpy(&g, in.routed + i, sizeof g);
      g = in.amplitude + g;
    } else {
      g = Quad{} + unrouted;
    }
    Ints cell = __builtin_convertvector(at * in.hardwarePerHost, Ints);
    cell = in.rowLast < cell ? in.rowLast : cell;
    g += Quad{in.ampRow[cell[0]], in.ampRow[cell[1]], in.ampRow[cell[2]], in.ampRow[cell[3]]};
    if (in.mono) {
      Quad shape;
      std::memcpy(&shape, in.shape + i, sizeof shape);
      g *= shape;
    }
    // std::clamp's comparisons, lane by lane.
    g = g < 0.0 ? Quad{} : (1.0 < g ? Quad{} + 1.0 : g);
    if (!in.mono && in.silentStart) g = Quad{};
    std::memcpy(dst + (i - from), &g, sizeof g);
  }
  for (; i < to; ++i) {
    double g = in.routed ? in.amplitude + in.routed[i] : unrouted;
    g += in.ampRow[std::min(static_cast<int>(i * in.hardwarePerHost), in.rowLast)];
    if (in.mono)
      g = std::clamp(g * in.shape[i], 0.0, 1.0);
    else
      g = in.silentStart ? 0.0 : std::clamp(g, 0.0, 1.0);
    dst[i - from] = g;
  }
}

// out[i] *= gain
OSTREL_VECTOR_CLONES void scaleBy(double gain, int count, double* out) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    Quad v;
    std::memcpy(&v, out + i, sizeof v);
    v *= gain;
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < count; ++i) out[i] *= gain;
}

// out[i] *= (gains[i] * amount) * scale
OSTREL_VECTOR_CLONES void scaleByGains(const double* gains, double amount, double scale, int count, double* out) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    Quad v, g;
    std::memcpy(&v, out + i, sizeof v);
    std::memcpy(&g, gains + i, sizeof g);
    v *= (g * amount) * scale;
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < count; ++i) out[i] *= (gains[i] * amount) * scale;
}
} // namespace

MasterGain::MasterGain() : delayLine(kInitialDelay + 512, 0.0), writePos(kInitialDelay) {
  envelope.rate = kHardwareRate;
}

void MasterGain::appendHistory(const std::array<EnvelopeGenerator, 4>& envelopes,
                               const std::array<LfoGenerator, 4>& lfos, int n) {
  for (int k = 0; k < n; ++k) {
    for (int s = 0; s < 4; ++s) modulationHistory[s][historyWriteIndex] = envelopes[s].output[k];
    for (int s = 0; s < 4; ++s) modulationHistory[4 + s][historyWriteIndex] = lfos[s].output[k];
    historyWriteIndex = (historyWriteIndex + 1) % kHistoryLength;
  }
}


void MasterGain::renderBlock(int count, double rate, double amplitude, bool mono,
                             const std::array<RoutedSource, 2>& routes, MidiMatrix& matrix) {
  mono_ = mono;
  amplitude_ = amplitude;
  const double step = kControlRate / rate;
  double historyPos = historyWriteIndex - count * step;
  if (historyPos < 0) historyPos += kHistoryLength;
  if (historyPos < 0) historyPos = 0;

  // A trigger placed beyond this block (a note whose row the engine rendered ahead) waits for its
  // own block.
  MasterTrigger now = trigger;
  if (now.kind != MasterTrigger::kNone && now.position >= count) {
    trigger.position -= count;
    now = {};
  } else {
    trigger = {};
  }
  const int split = now.kind == MasterTrigger::kNone ? count : std::clamp(now.position, 0, count);
  // Parts fit the envelope's run and the matrix row (which counts hardware samples).
  const int chunk = std::max(1, std::min(EnvelopeGenerator::kMaxRun,
                                         static_cast<int>(MidiMatrix::kRowLength * rate / kHardwareRate) - 1));
  const double hardwarePerHost = kHardwareRate / rate;

  int position = 0;
  while (position < count) {
    if (position == split && now.kind != MasterTrigger::kNone) {
      if (now.kind == MasterTrigger::kAttack)
        envelope.setStage(EnvelopeGenerator::kAttack);
      else
        envelope.noteOff();
    }
    const int end = position < split ? split : count;
    const int n = std::min(chunk, end - position);
    envelope.process(n);
    const int rowStart = static_cast<int>(position * hardwarePerHost);
    const int rowLength = std::clamp(static_cast<int>(std::ceil(n * hardwarePerHost)) + 1, 1, MidiMatrix::kRowLength);
    const double* ampRow = matrix.fillRow(MidiMatrix::kAmp, rowStart, rowLength, false);
    // The two master amp routing slots add their sources' history (a slot without a source adds
    // nothing), stepped through sample by sample.
    const double* history0 = routes[0].source >= 0 ? modulationHistory[routes[0].source].data() : nullptr;
    const double* history1 = routes[1].source >= 0 ? modulationHistory[routes[1].source].data() : nullptr;
    const double weight0 = routes[0].weight, weight1 = routes[1].weight;
    // A control sample lasts many host samples: its sum is worked out when the position reaches it.
    if (history0 || history1) {
      int last = -1;
      double routed = 0.0;
      for (int i = 0; i < n; ++i) {
        const int h = static_cast<int>(historyPos);
        if (h != last) {
          last = h;
          routed = 0.0;
          if (history0) routed += weight0 * history0[h];
          if (history1) routed += weight1 * history1[h];
        }
        routed_[i] = routed;
        historyPos += step;
        if (historyPos >= kHistoryLength) historyPos -= kHistoryLength;
      }
    }
    const GainSources sources = {amplitude,
                                 history0 || history1 ? routed_.data() : nullptr,
                                 ampRow,
                                 rowLength - 1,
                                 hardwarePerHost,
                                 envelope.output.data(),
                                 mono,
                                 envelope.output[0] == 0.0};
    // Into the delay line up to its end, the rest from its start.
    const int32_t size = capacity();
    int32_t at = writePos;
    const int first = std::min(n, size - at);
    shapeGains(sources, 0, first, delayLine.data() + at);
    shapeGains(sources, first, n, delayLine.data());
    at += n;
    if (at >= size) at -= size;
    writePos = at;
    position += n;
  }
  // "Amp" events beyond the block are the next block's.
  matrix.shiftEvents(MidiMatrix::kAmp, static_cast<int>(count * hardwarePerHost));
}

double MasterGain::next() {
  const double delayed = read();
  return mono_ ? delayed * envelope.amount : amplitude_;
}

void MasterGain::applyGains(int count, double scale, double* out) {
  // next(), with the members it reads in locals: the compiler cannot tell them apart from `out`.
  const double* cells = delayLine.data();
  const int32_t size = capacity();
  const double amount = envelope.amount;
  if (!mono_) scaleBy(amplitude_ * scale, count, out);
  double at = readPos;
  if (at == std::floor(at) && at >= 0.0 && at < size) {
    // A whole read position stays whole as it moves by one, so the gains are read in stretches
    // up to the line's end.
    int32_t from = static_cast<int32_t>(at);
    for (int i = 0; i < count;) {
      const int n = std::min(count - i, size - from);
      if (mono_) scaleByGains(cells + from, amount, scale, n, out + i);
      i += n;
      from += n;
      if (from >= size) from -= size;
    }
    readPos = from;
    return;
  }
  for (int i = 0; i < count; ++i) {
    const double delayed = cells[static_cast<int32_t>(at)];
    at += 1.0;
    if (at >= size) at -= size;
    if (mono_) out[i] *= (delayed * amount) * scale;
  }
  readPos = at;
}

void MasterGain::followDelay(int delay, int count) {
  if (delay == appliedDelay_ && delay + count < capacity()) return;
  setDelay(delay, count);
  appliedDelay_ = delay;
}

void MasterGain::setDelay(int delay, int count) {
  int32_t size = capacity();
  // Gains already written ahead of the read position.
  const int32_t written = ((writePos - static_cast<int32_t>(readPos)) % size + size) % size;
  if (delay + count > size) {
    std::vector<double> grown(static_cast<size_t>(delay) + count + 1, 0.0);
    const int32_t start = static_cast<int32_t>(readPos) % size;
    for (int32_t k = 0; k < size; ++k) grown[k] = delayLine[(start + k) % size];
    delayLine.swap(grown);
    readPos -= start;
    size = capacity();
  }
  const int32_t at = static_cast<int32_t>(readPos);
  // A longer delay would read slots last written a whole turn ago (or never): they hold the last
  // gain instead, so a held note keeps its level while the latency grows.
  if (delay > written) {
    const double last = delayLine[(at + written - 1 + size) % size];
    for (int32_t k = written; k < delay; ++k) delayLine[(at + k) % size] = last;
  }
  writePos = (at + delay) % size;
}

void MasterGain::write(double g) {
  delayLine[writePos] = g;
  if (++writePos >= capacity()) writePos = 0;
}

double MasterGain::read() {
  const double g = delayLine[static_cast<int32_t>(readPos)];
  readPos += 1.0;
  if (readPos >= capacity()) readPos -= capacity();
  return g;
}
