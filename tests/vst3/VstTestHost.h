// The host's side of the VST 3 interfaces for tests: streams, event lists, parameter changes, a
// component handler and a run loop that record what the plug-in does with them, and a helper that
// builds one block's ProcessData.
#pragma once

#include "kit/vst3/VstAudioProcessor.h"
#include "kit/vst3/VstComponent.h"
#include "kit/vst3/VstEditController.h"
#include "kit/vst3/VstEvents.h"
#include "kit/vst3/VstParameterChanges.h"
#include "kit/vst3/VstRunLoop.h"
#include "kit/vst3/VstUnits.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace testhost {

using namespace vst3;

// Host objects live on the test's stack; they count references so tests can check that the
// plug-in gives back every reference it took.
template <class Interface> class HostObject : public Interface {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    return answerQuery<Interface>(this, iid, obj);
  }
  // Only counts, never deletes, because these objects live on the test's stack. A test checks that
  // refs is back to 1 when the plug-in has let go.
  uint32_t addRef() override { return ++refs; }
  uint32_t release() override { return --refs; }
  // Starts at 1 for the test's own hold.
  int refs = 1;
};

class MemoryStream final : public HostObject<IBStream> {
public:
  tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override {
    // Clamps the count to the bytes left and never below zero. For example, with 10 bytes, pos 8
    // and 5 asked for, n is 2; at the end, n is 0.
    int32_t n = std::max(0, std::min<int32_t>(numBytes, static_cast<int32_t>(bytes.size()) - pos));
    // Hands out at most `chunk` bytes per call, as some hosts' streams do.
    if (chunk > 0) n = std::min(n, chunk);
    std::memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk; // the end of the stream is success with zero bytes
  }
  // Writing at pos overwrites existing bytes and grows the buffer only when the write runs past
  // its end.
  tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override {
    if (numBytes < 0) return kInvalidArgument;
    if (static_cast<size_t>(pos + numBytes) > bytes.size()) bytes.resize(pos + numBytes);
    std::memcpy(bytes.data() + pos, buffer, numBytes);
    pos += numBytes;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult seek(int64_t to, int32_t mode, int64_t* result) override {
    // Any mode other than set or current counts from the end.
    int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : static_cast<int64_t>(bytes.size());
    // Clamps the target into [0, size], so seeking never extends the stream. For example, seeking
    // -5 from pos 3 lands at 0.
    pos = static_cast<int32_t>(std::clamp<int64_t>(base + to, 0, bytes.size()));
    if (result) *result = pos;
    return kResultOk;
  }
  tresult tell(int64_t* at) override {
    if (at) *at = pos;
    return kResultOk;
  }
  std::vector<char> bytes;
  int32_t pos = 0;
  int32_t chunk = 0;
};

class EventList final : public HostObject<IEventList> {
public:
  int32_t getEventCount() override { return static_cast<int32_t>(events.size()); }
  tresult getEvent(int32_t index, Event* e) override {
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    *e = events[index];
    return kResultOk;
  }
  tresult addEvent(Event* e) override {
    events.push_back(*e);
    return kResultOk;
  }
  // Starts from a zeroed Event, so any field not set here is 0.
  void noteOn(int offset, int channel, int pitch, float velocity, int bus = 0) {
    Event e{};
    e.busIndex = bus;
    e.sampleOffset = offset;
    e.type = Event::kNoteOnEvent;
    e.noteOn = {static_cast<int16_t>(channel), static_cast<int16_t>(pitch), 0.0f, velocity, 0, -1};
    events.push_back(e);
  }
  // Takes no bus argument, so the bus stays 0 from the zeroed Event.
  void noteOff(int offset, int channel, int pitch, float velocity = 0.0f) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOffEvent;
    e.noteOff = {static_cast<int16_t>(channel), static_cast<int16_t>(pitch), velocity, -1, 0.0f};
    events.push_back(e);
  }
  std::vector<Event> events;
};

class ParamQueue final : public HostObject<IParamValueQueue> {
public:
  ParamID getParameterId() override { return id; }
  int32_t getPointCount() override { return static_cast<int32_t>(points.size()); }
  tresult getPoint(int32_t index, int32_t* offset, ParamValue* value) override {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    *offset = points[index].first;
    *value = points[index].second;
    return kResultOk;
  }
  tresult addPoint(int32_t offset, ParamValue value, int32_t* index) override {
    // Points are appended in call order, with no sorting by offset.
    points.emplace_back(offset, value);
    if (index) *index = getPointCount() - 1;
    return kResultOk;
  }
  ParamID id = 0;
  std::vector<std::pair<int32_t, double>> points;
};

class ParameterChanges final : public HostObject<IParameterChanges> {
public:
  int32_t getParameterCount() override { return static_cast<int32_t>(queues.size()); }
  IParamValueQueue* getParameterData(int32_t index) override {
    return index >= 0 && index < getParameterCount() ? &queues[index] : nullptr;
  }
  // Always appends a new queue, even for an id that already has one, unlike add. The pointer
  // returned points into the vector, so it is only good until the next queue is added.
  IParamValueQueue* addParameterData(const ParamID* id, int32_t* index) override {
    queues.emplace_back();
    queues.back().id = *id;
    if (index) *index = getParameterCount() - 1;
    return &queues.back();
  }
  // Test-side helper: puts the point into the existing queue for id, or opens a queue for it.
  // Calling it twice with one id therefore gives one queue with two points.
  void add(ParamID id, int offset, double value) {
    for (auto& q : queues)
      if (q.id == id) {
        q.points.emplace_back(offset, value);
        return;
      }
    queues.emplace_back();
    queues.back().id = id;
    queues.back().points.emplace_back(offset, value);
  }
  std::vector<ParamQueue> queues;
};

// Records every call; it also answers as the host's unit handler, recording program list changes
// as "programList" with the list id and program index.
class ComponentHandler final : public HostObject<IComponentHandler> {
public:
  struct Call {
    std::string what;
    ParamID id;
    double value;
    // Defaulted equality lets a test compare the recorded calls against an expected list.
    bool operator==(const Call&) const = default;
  };
  tresult queryInterface(const char* iid, void** obj) override {
    // Unit handler queries go to the units member, so reference counts for them land on
    // units.refs, not on this object's refs.
    if (sameId(iid, IUnitHandler::iid)) return units.queryInterface(iid, obj);
    return HostObject<IComponentHandler>::queryInterface(iid, obj);
  }
  tresult beginEdit(ParamID id) override { return record("begin", id, 0); }
  tresult performEdit(ParamID id, ParamValue v) override { return record("perform", id, v); }
  tresult endEdit(ParamID id) override { return record("end", id, 0); }
  // The flags are kept in the value slot, which restartFlags reads back.
  tresult restartComponent(int32_t flags) override { return record("restart", 0, flags); }
  tresult record(const char* what, ParamID id, double value) {
    calls.push_back({what, id, value});
    return kResultOk;
  }
  // The restart flags of every restartComponent call so far, joined.
  int32_t restartFlags() const {
    // ORs every restart call's flags together. For example, restarts with 1 and then 4 give 5.
    int32_t flags = 0;
    for (const Call& c : calls)
      if (c.what == "restart") flags |= static_cast<int32_t>(c.value);
    return flags;
  }
  int count(const char* what) const {
    int n = 0;
    // Adds 1 for each call whose name matches exactly.
    for (const Call& c : calls) n += c.what == what;
    return n;
  }

  class Units final : public HostObject<IUnitHandler> {
  public:
    explicit Units(ComponentHandler& owner) : owner_(owner) {}
    tresult notifyUnitSelection(UnitID) override { return kResultOk; }
    tresult notifyProgramListChange(ProgramListID list, int32_t index) override {
      // Puts the list id in the id slot and the program index in the value slot.
      return owner_.record("programList", static_cast<ParamID>(list), index);
    }

  private:
    ComponentHandler& owner_;
  };
  Units units{*this};
  std::vector<Call> calls;
};

class RunLoop final : public HostObject<IRunLoop> {
public:
  tresult registerEventHandler(IEventHandler* handler, int fd) override {
    // Each registration takes a reference, which unregistering gives back. Registering one handler
    // twice adds two entries, and each unregister removes only the first of them.
    handler->addRef();
    fds.push_back({handler, fd});
    return kResultOk;
  }
  tresult unregisterEventHandler(IEventHandler* handler) override {
    auto it = std::find_if(fds.begin(), fds.end(), [&](auto& f) { return f.first == handler; });
    if (it == fds.end()) return kInvalidArgument;
    fds.erase(it);
    handler->release();
    return kResultOk;
  }
  tresult registerTimer(ITimerHandler* handler, uint64_t ms) override {
    // A zero interval is refused and nothing is registered.
    if (ms == 0) return kInvalidArgument;
    handler->addRef();
    timers.push_back({handler, ms});
    return kResultOk;
  }
  tresult unregisterTimer(ITimerHandler* handler) override {
    auto it = std::find_if(timers.begin(), timers.end(), [&](auto& t) { return t.first == handler; });
    if (it == timers.end()) return kInvalidArgument;
    timers.erase(it);
    handler->release();
    return kResultOk;
  }
  void fireTimers() {
    // Iterates over a copy, so a handler may unregister itself or others during onTimer without
    // breaking the loop. A handler removed earlier in the same pass still fires once from the
    // copy. Each timer fires once per call, whatever its interval.
    auto copy = timers;
    for (auto& t : copy) t.first->onTimer();
  }
  void fireFds() {
    auto copy = fds;
    for (auto& f : copy) f.first->onFDIsSet(f.second);
  }
  std::vector<std::pair<ITimerHandler*, uint64_t>> timers;
  std::vector<std::pair<IEventHandler*, int>> fds;
};

// The context a host passes to initialize: it offers its run loop.
class HostContext final : public HostObject<FUnknown> {
public:
  explicit HostContext(RunLoop& loop) : loop_(loop) {}
  tresult queryInterface(const char* iid, void** obj) override {
    // Run loop queries are answered by the loop, so a plug-in that asks the context for IRunLoop
    // gets the test's loop and its counts.
    if (sameId(iid, IRunLoop::iid)) return loop_.queryInterface(iid, obj);
    return HostObject<FUnknown>::queryInterface(iid, obj);
  }

private:
  RunLoop& loop_;
};

// One block's buffers and ProcessData, for either sample size.
class Block {
public:
  // Buffers hold max(frames, capacity) samples, so a test may raise data.numSamples up to capacity
  // without overrunning them.
  Block(int frames, int32_t sampleSize, int capacity = 0) : frames_(frames) {
    int size = std::max(frames, capacity);
    for (int c = 0; c < 2; ++c) {
      out32_[c].assign(size, 1.0f); // garbage the plug-in must overwrite
      out64_[c].assign(size, 1.0);
      in32_[c].assign(size, 0.0f);
      in64_[c].assign(size, 0.0);
      // data points into this object's own vectors and pointer arrays, which is why copying is
      // deleted below. Deleting the copy also rules out an implicit move.
      outPtr32_[c] = out32_[c].data();
      outPtr64_[c] = out64_[c].data();
      inPtr32_[c] = in32_[c].data();
      inPtr64_[c] = in64_[c].data();
    }
    // Only the pointers for the chosen sample size are given to the buses.
    bool wide = sampleSize == kSample64;
    output_.numChannels = 2;
    input_.numChannels = 2;
    if (wide) {
      output_.channelBuffers64 = outPtr64_;
      input_.channelBuffers64 = inPtr64_;
    } else {
      output_.channelBuffers32 = outPtr32_;
      input_.channelBuffers32 = inPtr32_;
    }
    // Inputs stay at zero, and context is not attached to data here. A test that needs a
    // ProcessContext must set data.processContext itself.
    data = ProcessData{};
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input_;
    data.outputs = &output_;
    // Changes and events are attached by address, so a test fills them before each process call.
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
  }
  Block(const Block&) = delete;
  double sample(int channel, int i) const {
    // Reads from the output buffer of the width that data was set up for. Here channel is 0 or 1,
    // and i is below the buffer size.
    return data.symbolicSampleSize == kSample64 ? out64_[channel][i] : out32_[channel][i];
  }
  void clearInput() {
    // Empties the parameter queues and events so the next block does not carry this block's input
    // again.
    changes.queues.clear();
    events.events.clear();
  }

  ProcessData data{};
  ParameterChanges changes;
  EventList events;
  ProcessContext context{};

private:
  int frames_;
  std::vector<float> out32_[2], in32_[2];
  std::vector<double> out64_[2], in64_[2];
  float* outPtr32_[2];
  double* outPtr64_[2];
  float* inPtr32_[2];
  double* inPtr64_[2];
  AudioBusBuffers output_{}, input_{};
};

inline std::string text(const char16* s, int capacity = 128) {
  std::string out;
  // Stops at the first zero or after capacity characters, and turns anything outside ASCII into
  // '?'. For example, "Gain" stays "Gain", and "é" gives "?".
  for (int i = 0; i < capacity && s[i]; ++i) out += s[i] < 128 ? static_cast<char>(s[i]) : '?';
  return out;
}

} // namespace testhost
