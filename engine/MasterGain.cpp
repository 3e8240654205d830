#include "engine/MasterGain.h"

#include "common/Rates.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kControlRate = rates::kControlRate;
constexpr double kHardwareRate = rates::kHardwareRate;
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
    const double* shape = envelope.output.data();
    const bool silentStart = shape[0] == 0.0;
    // The two master amp routing slots add their sources' history (a slot without a source adds
    // nothing). The slots and the delay line's write position live in locals while the gains go
    // in: the compiler cannot tell the members apart from the line's cells.
    const double* history0 = routes[0].source >= 0 ? modulationHistory[routes[0].source].data() : nullptr;
    const double* history1 = routes[1].source >= 0 ? modulationHistory[routes[1].source].data() : nullptr;
    const double weight0 = routes[0].weight, weight1 = routes[1].weight;
    double* cells = delayLine.data();
    const int32_t size = capacity();
    int32_t at = writePos;
    for (int i = 0; i < n; ++i) {
      const int h = static_cast<int>(historyPos);
      double routed = 0.0;
      if (history0) routed += weight0 * history0[h];
      if (history1) routed += weight1 * history1[h];
      double g = amplitude + routed;
      g += ampRow[std::min(static_cast<int>(i * hardwarePerHost), rowLength - 1)];
      if (mono)
        g = std::clamp(g * shape[i], 0.0, 1.0);
      else
        g = silentStart ? 0.0 : std::clamp(g, 0.0, 1.0);
      cells[at] = g;
      if (++at >= size) at = 0;
      historyPos += step;
      if (historyPos >= kHistoryLength) historyPos -= kHistoryLength;
    }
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
  if (!mono_) {
    const double gain = amplitude_ * scale;
    for (int i = 0; i < count; ++i) out[i] *= gain;
  }
  double at = readPos;
  if (at == std::floor(at) && at >= 0.0 && at < size) {
    // A whole read position stays whole as it moves by one, so the gains are read in stretches
    // up to the line's end.
    int32_t from = static_cast<int32_t>(at);
    for (int i = 0; i < count;) {
      const int n = std::min(count - i, size - from);
      if (mono_)
        for (int k = 0; k < n; ++k) out[i + k] *= (cells[from + k] * amount) * scale;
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
