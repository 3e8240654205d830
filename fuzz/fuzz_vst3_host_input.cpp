// What a host hands the VST 3 binding, from arbitrary bytes: a state to restore, a block of events
// and parameter changes (plug-in and proxy parameters), or a text to parse into a value. Every
// parameter stays finite and within its range, the output stays finite, and a refused state
// changes nothing.
#include "core/Vandrel.h"
#include "kit/vst3/IPlugVST3.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vst3;

namespace {

// A read-only stream over the input's bytes. Reference counting does nothing because each instance
// lives on the stack of the call that uses it.
class ByteStream final : public IBStream {
public:
  ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  tresult queryInterface(const char* iid, void** obj) override { return answerQuery<IBStream>(this, iid, obj); }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  tresult read(void* buffer, int32_t n, int32_t* got) override {
    // Reads never fail; they return fewer bytes near the end. For example, with size 10, position
    // 8 and n 4, it copies 2 and reports got = 2. A negative n reads nothing.
    size_t count = std::min<size_t>(n < 0 ? 0 : n, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, count);
    pos_ += count;
    if (got) *got = static_cast<int32_t>(count);
    return kResultOk;
  }
  // Writing and seeking are refused, so the binding can only read forward.
  tresult write(void*, int32_t, int32_t*) override { return kResultFalse; }
  tresult seek(int64_t, int32_t, int64_t*) override { return kResultFalse; }
  tresult tell(int64_t* at) override {
    if (at) *at = static_cast<int64_t>(pos_);
    return kResultOk;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Events final : public IEventList {
public:
  tresult queryInterface(const char* iid, void** obj) override { return answerQuery<IEventList>(this, iid, obj); }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  int32_t getEventCount() override { return static_cast<int32_t>(events.size()); }
  tresult getEvent(int32_t i, Event* e) override {
    // Out-of-range indices are refused instead of read.
    if (i < 0 || i >= getEventCount()) return kInvalidArgument;
    *e = events[i];
    return kResultOk;
  }
  tresult addEvent(Event*) override { return kResultFalse; }
  std::vector<Event> events;
};

class Queue final : public IParamValueQueue {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    return answerQuery<IParamValueQueue>(this, iid, obj);
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  ParamID getParameterId() override { return id; }
  int32_t getPointCount() override { return static_cast<int32_t>(points.size()); }
  tresult getPoint(int32_t i, int32_t* offset, ParamValue* value) override {
    if (i < 0 || i >= getPointCount()) return kInvalidArgument;
    *offset = points[i].first;
    *value = points[i].second;
    return kResultOk;
  }
  tresult addPoint(int32_t, ParamValue, int32_t*) override { return kResultFalse; }
  ParamID id = 0;
  // Pairs of sample offset and value. processBlock gives each queue exactly one point.
  std::vector<std::pair<int32_t, double>> points;
};

class Changes final : public IParameterChanges {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    return answerQuery<IParameterChanges>(this, iid, obj);
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  int32_t getParameterCount() override { return static_cast<int32_t>(queues.size()); }
  IParamValueQueue* getParameterData(int32_t i) override {
    // nullptr for any index outside the queue list.
    return i >= 0 && i < getParameterCount() ? &queues[i] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID*, int32_t*) override { return nullptr; }
  std::vector<Queue> queues;
};

// Copies sizeof(T) bytes, or only the bytes that remain, and zeroes the rest. With one byte left,
// take<uint16_t> keeps that byte, zeroes the other and leaves size 0. Advances data and size past
// what it read.
template <class T> T take(const uint8_t*& data, size_t& size) {
  T value{};
  size_t n = std::min(sizeof(T), size);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

// The largest block declared in setupProcessing and the length of the output buffers; blocks never
// exceed it.
constexpr int kBlock = 256;

IPlugVST3* binding() {
  // Built once per process and never deleted, so parameters and state carry over from one input to
  // the next.
  static IPlugVST3* instance = [] {
    // The settings folder and shared-memory name include the process id, so each fuzzing process
    // keeps its own.
    auto folder = std::filesystem::temp_directory_path() / ("ostrel-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("APPDATA", folder.c_str(), 1);
    ::setenv("OSTREL_SHM_NAME", ("ostrelFuzz-" + std::to_string(::getpid())).c_str(), 1);
    auto* vst = new IPlugVST3(std::make_unique<Vandrel>());
    // Realtime processing, 32-bit samples, at most kBlock frames, at 48 kHz.
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    vst->setupProcessing(&setup);
    return vst;
  }();
  return instance;
}

std::vector<double> values(IPlugVST3& vst) {
  // Values in parameter index order; compared whole with == after a refused state.
  std::vector<double> out(vst.plug().paramCount());
  for (int i = 0; i < vst.plug().paramCount(); ++i) out[i] = vst.plug().getParam(i)->value();
  return out;
}

void waitForTuningRun(IPlugVST3& vst) {
  // The cast relies on binding() having built the plug-in as a Vandrel. The loop polls once a
  // millisecond until the run ends.
  const auto& synth = static_cast<const Vandrel&>(vst.plug());
  while (synth.tuningBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void checkParameters(IPlugVST3& vst) {
  for (int i = 0; i < vst.plug().paramCount(); ++i) {
    const IParam& p = *vst.plug().getParam(i);
    // Aborts on a NaN or infinite value, or on a value outside the parameter's own minimum and
    // maximum.
    if (!std::isfinite(p.value()) || p.value() < p.minimum() || p.value() > p.maximum()) std::abort();
  }
}

void processBlock(IPlugVST3& vst, const uint8_t* data, size_t size) {
  Events events;
  Changes changes;
  // The first byte plus one, from 1 to 256 frames: byte 0 gives 1 and byte 255 gives 256.
  int frames = take<uint8_t>(data, size) + 1;
  while (size >= 12) {
    // Each record takes 11 bytes: kind, offset, a, b, value and id.
    uint8_t kind = take<uint8_t>(data, size);
    int16_t offset = take<int16_t>(data, size);
    uint8_t a = take<uint8_t>(data, size);
    uint8_t b = take<uint8_t>(data, size);
    float value = take<float>(data, size);
    uint16_t id = take<uint16_t>(data, size);
    Event e{};
    e.sampleOffset = offset;
    // The top two bits of kind pick the bus (0..3) and the low two bits pick the record type. For
    // example, kind 0xC1 gives bus 3 and a note-off.
    e.busIndex = kind >> 6;
    switch (kind % 4) {
    case 0:
      e.type = Event::kNoteOnEvent;
      // a − 2 spans −2..253, so negative channels reach the binding. Offsets and values are passed
      // on unchecked.
      e.noteOn = {static_cast<int16_t>(a - 2), static_cast<int16_t>(b), 0.0f, value, 0, -1};
      events.events.push_back(e);
      break;
    case 1:
      e.type = Event::kNoteOffEvent;
      e.noteOff = {static_cast<int16_t>(a - 2), static_cast<int16_t>(b), value, -1, 0.0f};
      events.events.push_back(e);
      break;
    case 2: // a plug-in parameter
      changes.queues.emplace_back();
      // Keeps plug-in parameter ids in 0..479.
      changes.queues.back().id = id % 480;
      // The point keeps the raw offset and value, including negative, late, NaN or out-of-range
      // ones.
      changes.queues.back().points.emplace_back(offset, value);
      break;
    case 3: // a proxy, or an id no one declared
      changes.queues.emplace_back();
      // Spans kProxyBase + 0..2099.
      changes.queues.back().id = IPlugVST3::kProxyBase + id % 2100;
      changes.queues.back().points.emplace_back(offset, value);
      break;
    }
  }
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  AudioBusBuffers output{};
  output.numChannels = 2;
  output.channelBuffers32 = outs;
  ProcessData block{};
  block.symbolicSampleSize = kSample32;
  // Only these first samples count as output; the rest of each buffer is never checked.
  block.numSamples = std::min(frames, kBlock);
  block.numOutputs = 1;
  block.outputs = &output;
  block.inputParameterChanges = &changes;
  block.inputEvents = &events;
  vst.process(&block);
  for (int i = 0; i < block.numSamples; ++i)
    if (!std::isfinite(left[i]) || !std::isfinite(right[i])) std::abort();
}

} // namespace

// The first byte modulo 3 picks the action: for example 0x05 gives 2, parsing text into a value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input returns before the binding is ever built.
  if (size == 0) return 0;
  IPlugVST3& vst = *binding();
  uint8_t what = take<uint8_t>(data, size);
  switch (what % 3) {
  case 0: { // a state: taken whole, or refused with nothing changed
    // A tuning run an earlier input started puts "Tune" back at rest from its own thread.
    waitForTuningRun(vst);
    std::vector<double> before = values(vst);
    ByteStream stream(data, size);
    // A refused state must leave every parameter value as it was. An accepted state is covered
    // only by checkParameters below.
    if (static_cast<IComponent&>(vst).setState(&stream) != kResultOk && values(vst) != before) std::abort();
    break;
  }
  case 1:
    processBlock(vst, data, size);
    break;
  case 2: {
    // Two bytes choose the parameter. The remaining bytes, at most sizeof text of them, fill the
    // text raw; any rest stays zero.
    ParamID id = take<uint16_t>(data, size) % 480;
    String128 text{};
    std::memcpy(text, data, std::min(size, sizeof text));
    // Starts outside 0..1, so a success that never writes the value still aborts.
    double value = -1.0;
    if (vst.getParamValueByString(id, text, &value) == kResultTrue && !(value >= 0.0 && value <= 1.0)) std::abort();
    break;
  }
  }
  // Runs after every action, so each input must leave all parameters finite and within their
  // ranges.
  checkParameters(vst);
  return 0;
}
