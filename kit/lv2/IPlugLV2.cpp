/*
 * Runs an IPlugBase inside the LV2 run, connect and state interface. The constructor maps every
 * URI it needs once, sizes its scratch buffers to kMaxChunk and attaches itself as the plug-in's
 * host. The host then connects the port buffers. Each run applies moved control ports, reads
 * Position objects from the event sequence, and renders in chunks of at most kMaxChunk frames,
 * delivering MIDI for each chunk. position_ and chunkStart_ are shared by run and getTime, so time
 * queries made during processing see the current chunk. save and restore exchange the state
 * encoded by pluginstate, or select a program by name.
 */
#include "kit/lv2/IPlugLV2.h"

#include "kit/IPluginState.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {
// These are the property keys for the encoded state and for a bundle preset's program name; the
// constructor maps both to URIDs.
constexpr const char* kStateKey = "https://www.quentra.com/plugins/ostrel#state";
constexpr const char* kProgramKey = "https://www.quentra.com/plugins/ostrel#program";

} // namespace

const char* IPlugLV2::stateKeyUri() { return kStateKey; }
const char* IPlugLV2::programKeyUri() { return kProgramKey; }

IPlugLV2::IPlugLV2(std::unique_ptr<IPlugBase> plug, std::vector<lv2ports::ControlPort> ports, const LV2_URID_Map& map)
    : plug_(std::move(plug)), ports_(std::move(ports)), controls_(ports_.size(), nullptr), lastSeen_(ports_.size()),
      zeros_(kMaxChunk, 0.0) {
  // Mapping each URI here means run and restore compare only integers.
  auto id = [&](const char* uri) { return map.map(map.handle, uri); };
  uris_ = {id(LV2_ATOM__Blank),       id(LV2_ATOM__Object),         id(LV2_ATOM__Float),
           id(LV2_ATOM__Double),      id(LV2_ATOM__Int),            id(LV2_ATOM__Long),
           id(LV2_ATOM__Chunk),       id(LV2_ATOM__String),         id(LV2_MIDI__MidiEvent),
           id(LV2_TIME__Position),    id(LV2_TIME__bar),            id(LV2_TIME__barBeat),
           id(LV2_TIME__beatUnit),    id(LV2_TIME__beatsPerBar),    id(LV2_TIME__beatsPerMinute),
           id(LV2_TIME__frame),       id(LV2_TIME__speed),          id(kStateKey),
           id(kProgramKey)};
  for (auto& channel : scratch_) channel.assign(kMaxChunk, 0.0);
  controlValues(lastSeen_); // a port that still holds the value the plug-in plays is not applied again
  // run never passes more than kMaxChunk frames at a time, so this block size holds for every
  // call.
  plug_->setBlockSize(kMaxChunk);
  plug_->attachHost(this);
}

// The plug-in stops pointing at this adapter before the adapter goes away.
IPlugLV2::~IPlugLV2() { plug_->attachHost(nullptr); }

// Converts each port's parameter from normalised to the port's own range under the plug-in's
// mutex. The results are in the same form applyControlPorts compares against.
void IPlugLV2::controlValues(std::vector<float>& values) {
  values.resize(ports_.size());
  std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
  for (size_t k = 0; k < ports_.size(); ++k)
    values[k] = static_cast<float>(ports_[k].declaration.fromNormalized(plug_->getParam(ports_[k].index)->getNormalized()));
}

bool IPlugLV2::claimEditor(const void* ui) {
  // Only one editor at a time: a second UI is refused until the first releases. Claiming again
  // with the same pointer succeeds.
  if (editor_ && editor_ != ui) return false;
  editor_ = ui;
  return true;
}

void IPlugLV2::releaseEditor(const void* ui) {
  if (editor_ == ui) editor_ = nullptr;
}

void IPlugLV2::connectPort(uint32_t port, void* data) {
  switch (port) {
  case lv2ports::kEvents:
    events_ = static_cast<const LV2_Atom_Sequence*>(data);
    return;
  case lv2ports::kOutLeft:
  case lv2ports::kOutRight:
    outputs_[port - lv2ports::kOutLeft] = static_cast<float*>(data);
    return;
  case lv2ports::kLatency:
    latency_ = static_cast<float*>(data);
    return;
  default:
    // Ports after the fixed ones index controls_ by their offset from kFirstControl; numbers
    // outside the range are ignored.
    if (port >= lv2ports::kFirstControl && port < portCount())
      controls_[port - lv2ports::kFirstControl] = static_cast<const float*>(data);
  }
}

// A control port the host moved since the plug-in last took it is applied; the plug-in's own
// changes (a program, the panel) stand until the host moves the port again.
void IPlugLV2::applyControlPorts() {
  for (size_t k = 0; k < ports_.size(); ++k) {
    if (!controls_[k]) continue;
    float value = *controls_[k];
    // A non-finite value is skipped without updating lastSeen_, so the next finite value is still
    // compared with the last one taken.
    if (!std::isfinite(value) || value == lastSeen_[k]) continue;
    lastSeen_[k] = value;
    const int index = ports_[k].index;
    double normalized = ports_[k].declaration.toNormalized(
        std::clamp<double>(value, ports_[k].declaration.minimum(), ports_[k].declaration.maximum()));
    std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
    IParam* param = plug_->getParam(index);
    // Only a change to the parameter's plain value reaches the plug-in. A port set to the value
    // the parameter already holds is recorded silently.
    if (param->fromNormalized(normalized) != param->value()) plug_->setParameterFromHost(index, normalized);
  }
}

namespace {
// Accepts the four numeric atom types and checks each body's size before reading it. A missing
// atom, any other type or a non-finite value gives nothing.
std::optional<double> numberIn(const LV2_Atom* atom, LV2_URID f, LV2_URID d, LV2_URID i, LV2_URID l) {
  if (!atom) return std::nullopt;
  double value = 0.0;
  if (atom->type == f && atom->size >= sizeof(float))
    value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
  else if (atom->type == d && atom->size >= sizeof(double))
    value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
  else if (atom->type == i && atom->size >= sizeof(int32_t))
    value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
  else if (atom->type == l && atom->size >= sizeof(int64_t))
    value = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
  else
    return std::nullopt;
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
} // namespace

// The fields a Position object brings replace the ones known; the others keep moving on.
void IPlugLV2::readPosition(const LV2_Atom_Object* object) {
  const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beatUnit = nullptr, *beatsPerBar = nullptr, *bpm = nullptr,
                 *frame = nullptr, *speed = nullptr;
  lv2_atom_object_get(object, uris_.timeBar, &bar, uris_.timeBarBeat, &barBeat, uris_.timeBeatUnit, &beatUnit,
                      uris_.timeBeatsPerBar, &beatsPerBar, uris_.timeBeatsPerMinute, &bpm, uris_.timeFrame, &frame,
                      uris_.timeSpeed, &speed, 0);
  auto number = [&](const LV2_Atom* atom) {
    return numberIn(atom, uris_.atomFloat, uris_.atomDouble, uris_.atomInt, uris_.atomLong);
  };
  position_.known = true;
  // Only a positive tempo replaces the known one.
  if (auto v = number(bpm); v && *v > 0.0) position_.tempo = *v;
  if (auto v = number(speed)) position_.speed = *v;
  if (auto v = number(frame)) position_.frame = *v;
  // Meter fields outside 1..64 are ignored, and a fractional value is truncated.
  if (auto v = number(beatsPerBar); v && *v >= 1.0 && *v <= 64.0) position_.numerator = static_cast<int>(*v);
  if (auto v = number(beatUnit); v && *v >= 1.0 && *v <= 64.0) position_.denominator = static_cast<int>(*v);
  auto barIndex = number(bar);
  auto beatInBar = number(barBeat);
  // Bar and beat are used only together, in quarter notes with the meter just read: bar 2, beat
  // 1.5 in 3/8 gives (2 * 3 + 1.5) * 4 / 8 = 3.75.
  if (barIndex && beatInBar)
    position_.beat = (*barIndex * position_.numerator + *beatInBar) * 4.0 / position_.denominator;
}

void IPlugLV2::deliverMidi(const LV2_Atom_Event* event, int chunkStart, int chunkFrames) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(event + 1);
  const uint32_t size = event->body.size;
  // Channel messages only: system messages (SysEx, clock) are not for the instrument.
  if (size < 1 || size > 3 || bytes[0] < 0x80 || bytes[0] >= 0xF0) return;
  IMidiMsg msg;
  // Event times count from the start of the run, so the chunk start is subtracted. The clamp keeps
  // the offset inside the chunk: an event at frame 300 with chunkStart 256 gets offset 44, and a
  // later one gets the chunk's last frame.
  msg.offset = static_cast<int>(std::clamp<int64_t>(event->time.frames - chunkStart, 0, chunkFrames - 1));
  msg.status = bytes[0];
  // Data bytes are masked to seven bits, and missing ones are 0.
  msg.data1 = size > 1 ? bytes[1] & 0x7F : 0;
  msg.data2 = size > 2 ? bytes[2] & 0x7F : 0;
  plug_->processMidiMsg(msg);
}

void IPlugLV2::run(uint32_t frames) {
  // Control ports are applied before any audio, so a move by the host takes effect from the first
  // frame of this run.
  applyControlPorts();
  // A sequence smaller than its own body header is treated as having no events.
  const bool hasEvents = events_ && events_->atom.size >= sizeof(LV2_Atom_Sequence_Body);
  if (hasEvents) {
    // Position objects are read in a first pass over the whole sequence, so the whole run uses the
    // fields last sent, whatever their frame.
    LV2_ATOM_SEQUENCE_FOREACH(events_, event) {
      if (event->body.type != uris_.atomObject && event->body.type != uris_.atomBlank) continue;
      const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
      if (object->body.otype == uris_.timePosition) readPosition(object);
    }
  }
  const LV2_Atom_Event* next = hasEvents ? lv2_atom_sequence_begin(&events_->body) : nullptr;
  auto atEnd = [&] { return !next || lv2_atom_sequence_is_end(&events_->body, events_->atom.size, next); };
  const int total = static_cast<int>(frames);
  for (int start = 0; start < total; start += kMaxChunk) {
    const int n = std::min(kMaxChunk, total - start);
    chunkStart_ = start;
    // Events before the chunk's end go to this chunk. The final chunk also takes any events timed
    // at or past the end of the run.
    for (; !atEnd() && (next->time.frames < start + n || start + n == total); next = lv2_atom_sequence_next(next))
      if (next->body.type == uris_.midiEvent) deliverMidi(next, start, n);
    double* outs[2] = {scratch_[0].data(), scratch_[1].data()};
    // Both inputs point at the shared zero buffer, so the plug-in always receives silence and
    // writes only into scratch_.
    double* ins[2] = {zeros_.data(), zeros_.data()};
    plug_->processDoubleReplacing(ins, outs, n);
    // An unconnected output is skipped, although the plug-in still rendered it.
    for (int c = 0; c < 2; ++c)
      if (float* out = outputs_[c])
        for (int i = 0; i < n; ++i) out[start + i] = static_cast<float>(outs[c][i]);
  }
  // Zeroed so that a getTime call outside processing adds no chunk offset.
  chunkStart_ = 0;
  if (position_.known && position_.speed != 0.0) {
    // The position moves on by the run's length at the host's speed, so runs without a Position
    // event keep counting. A stopped transport stays where it is.
    position_.frame += frames * position_.speed;
    // Beats advance by seconds * tempo / 60 * speed: 48000 frames at 48 kHz and 120 BPM add 2
    // beats.
    position_.beat += frames / plug_->getSampleRate() * position_.tempo / 60.0 * position_.speed;
  }
  // A negative latency is reported as 0.
  if (latency_) *latency_ = static_cast<float>(std::max(0, plug_->getLatency()));
}

void IPlugLV2::getTime(ITimeInfo& info) {
  // With no Position seen yet, info is left as the caller passed it.
  if (!position_.known) return;
  const Position& p = position_;
  // Frames already rendered in this run, scaled by speed, are added on top of the position at the
  // run's start.
  const double elapsed = chunkStart_ * p.speed;
  info.tempo = p.tempo;
  info.samplePos = p.frame + elapsed;
  info.ppqPos = p.beat + elapsed / plug_->getSampleRate() * p.tempo / 60.0;
  const double barLength = p.numerator * 4.0 / p.denominator;
  // lastBar is the start of the bar that holds ppqPos, in quarter notes: in 3/4 a bar is 3
  // quarters, so ppqPos 7 gives 6.
  info.lastBar = std::floor(info.ppqPos / barLength) * barLength;
  info.numerator = p.numerator;
  info.denominator = p.denominator;
  info.transportIsRunning = p.speed != 0.0;
}

// 120 matches the ITimeInfo default when no Position has arrived.
double IPlugLV2::getTempo() { return position_.known ? position_.tempo : 120.0; }

// State -------------------------------------------------------------------------------------------

// The same bytes as the VST 3 state (kit/IPluginState.h): every parameter's value, the program's
// name as the panel shows it and its position in the list.
LV2_State_Status IPlugLV2::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  pluginstate::PluginState saved;
  saved.values.resize(plug_->paramCount());
  {
    // Values are copied under the mutex that applyControlPorts also takes, so the snapshot cannot
    // mix values from before and after a port change.
    std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
    for (int i = 0; i < plug_->paramCount(); ++i) saved.values[i] = plug_->getParam(i)->value();
  }
  saved.name = plug_->shownProgramName();
  // -1 marks a plug-in without programs.
  saved.program = plug_->programCount() > 0 ? plug_->currentProgram() : -1;
  std::vector<uint8_t> bytes = pluginstate::encode(plug_->info().uniqueId, saved);
  return store(handle, uris_.stateKey, bytes.data(), bytes.size(), uris_.atomChunk,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// A state that is not ours, cut short or holding garbage is refused and the plug-in keeps what it
// had. A preset of the bundle names a program instead, which is selected as a host selects one.
LV2_State_Status IPlugLV2::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  // The encoded state takes precedence; a program name is looked for only when the state is
  // absent.
  const void* data = retrieve(handle, uris_.stateKey, &size, &type, &flags);
  if (!data) {
    const void* name = retrieve(handle, uris_.programKey, &size, &type, &flags);
    if (!name) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != uris_.atomString) return LV2_STATE_ERR_BAD_TYPE;
    return selectProgramNamed(static_cast<const char*>(name), size);
  }
  // A state stored under another type is refused before decoding.
  if (type != uris_.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
  auto restored = pluginstate::decode(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size),
                                      plug_->info().uniqueId, plug_->paramCount());
  if (!restored) return LV2_STATE_ERR_UNKNOWN;
  plug_->restoreParameters(restored->values, IPlugBase::ValueForm::plain);
  // Only a state that carries version information restores the shown program; a state without it
  // restores the parameters alone.
  if (restored->versioned) plug_->restoreShownProgram(restored->program, restored->name);
  plug_->markAllControlsDirty();
  return LV2_STATE_SUCCESS;
}

// Restores run on the host's main thread, where the program list lives (as the panel's selector
// uses it). A name the list no longer holds (a preset renamed or deleted) selects nothing.
LV2_State_Status IPlugLV2::selectProgramNamed(const char* name, size_t size) {
  // strnlen stops at the first zero byte within size, so a string atom's terminator is not part of
  // the name.
  const std::string wanted(name, strnlen(name, size));
  // The first program with a matching name is selected when several share it.
  for (int k = 0; k < plug_->programCount(); ++k) {
    if (plug_->programNameAt(k) != wanted) continue;
    plug_->selectProgram(k);
    plug_->markAllControlsDirty();
    return LV2_STATE_SUCCESS;
  }
  return LV2_STATE_ERR_UNKNOWN;
}
