/*
 * Runs the program's own JACK client: two audio outputs, two audio inputs, a MIDI input and a MIDI
 * output. open() registers everything and activates the client. start() connects the chosen
 * device's ports and sets playing_, and each process cycle then passes MIDI and audio through the
 * shell, or plays silence. inCycle_ lets stop() wait out a running cycle. A mutex-guarded queue
 * carries outgoing MIDI from other threads to the next cycle.
 */
#include "app/JackSession.h"

#include "kit/standalone/IPlugStandalone.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
// Messages waiting for "midi_out" between two cycles.
constexpr size_t kOutgoingCapacity = 256;

// The ports of one client, by full name, of a type and direction.
std::vector<std::string> portsOf(jack_client_t* client, const std::string& owner, const char* type,
                                 unsigned long flags) {
  std::vector<std::string> found;
  // A null name pattern lists every port of the type and flags, and the check below keeps those
  // named "owner:" exactly, so owner "system" does not match "system2:".
  const char** names = jack_get_ports(client, nullptr, type, flags);
  for (const char** name = names; name && *name; ++name)
    if (std::strncmp(*name, owner.c_str(), owner.size()) == 0 && (*name)[owner.size()] == ':') found.push_back(*name);
  if (names) jack_free(names);
  return found;
}
} // namespace

std::unique_ptr<JackSession> JackSession::open() {
  // The session owns the client; every failure return below destroys the session, and its
  // destructor closes the client.
  std::unique_ptr<JackSession> session(new JackSession);
  jack_status_t status;
  session->client_ = jack_client_open(kClientName, JackNoStartServer, &status);
  if (!session->client_) return nullptr;
  jack_client_t* client = session->client_;
  const char* names[2][2] = {{"outport 0", "outport 1"}, {"inport 0", "inport 1"}};
  for (int i = 0; i < 2; ++i) {
    session->out_[i] = jack_port_register(client, names[0][i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    session->in_[i] = jack_port_register(client, names[1][i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  }
  session->midiIn_ = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  session->midiOut_ = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  // buffers_[0] and [1] take the inputs and [2] and [3] the outputs, all sized to the server's
  // block size.
  for (auto& buffer : session->buffers_) buffer.assign(jack_get_buffer_size(client), 0.0);
  // Reserved so runShell's assign of at most 3 bytes does not allocate inside the process
  // callback.
  session->message_.reserve(3);
  // Pushes below capacity reuse this storage, since clear() in process keeps it.
  session->outgoing_.reserve(kOutgoingCapacity);
  // The callbacks are set before jack_activate, as JACK requires.
  jack_set_process_callback(client, &JackSession::process, session.get());
  jack_set_buffer_size_callback(client, &JackSession::bufferSizeChanged, session.get());
  // A server that goes away ends the stream: the panel then says that nothing plays.
  jack_on_shutdown(client, [](void* self) { static_cast<JackSession*>(self)->playing_.store(false); }, session.get());
  bool registered = session->midiIn_ && session->midiOut_;
  for (int i = 0; i < 2; ++i) registered = registered && session->out_[i] && session->in_[i];
  if (!registered || jack_activate(client) != 0) {
    std::printf("the JACK client could not register its ports or start\n");
    return nullptr; // the destructor closes the client
  }
  return session;
}

JackSession::~JackSession() {
  if (!client_) return;
  // Deactivating first ends process callbacks before the client and the members they use go away.
  jack_deactivate(client_);
  jack_client_close(client_);
}

unsigned JackSession::sampleRate() const { return jack_get_sample_rate(client_); }

std::string JackSession::name() const { return jack_get_client_name(client_); }

bool JackSession::start(IPlugStandalone& shell, const std::string& device, int firstOutput, int firstInput,
                        unsigned rate, int signalVectorSize, bool monoInput) {
  // Stopping first keeps a cycle from running the shell while shell_ and the connections change.
  stop();
  // The server's rate is fixed, so settings of 44100 Hz on a 48000 Hz server fail here.
  if (rate != sampleRate()) {
    std::printf("the JACK server runs at %u Hz, not %u Hz\n", sampleRate(), rate);
    return false;
  }
  shell.prepare(signalVectorSize, rate);
  shell_ = &shell;
  monoInput_ = monoInput;
  // The device's playback ports take our outputs, its capture ports feed our inputs. Only the
  // connections to the device chosen before go: what other programs connected stays.
  for (const auto& [source, destination] : deviceConnections_) jack_disconnect(client_, source.c_str(), destination.c_str());
  deviceConnections_.clear();
  const auto playback = portsOf(client_, device, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
  const auto capture = portsOf(client_, device, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  for (int i = 0; i < 2; ++i) {
    // Channel numbers are 1-based, with 0 treated as 1: firstOutput 3 connects our outputs to the
    // device's third and fourth playback ports.
    const size_t output = static_cast<size_t>(std::max(firstOutput, 1) - 1 + i);
    const size_t input = static_cast<size_t>(std::max(firstInput, 1) - 1 + i);
    // Ports the device lacks are left unconnected; each pair is stored as source then destination
    // for the later disconnect.
    if (output < playback.size()) deviceConnections_.emplace_back(jack_port_name(out_[i]), playback[output]);
    if (input < capture.size()) deviceConnections_.emplace_back(capture[input], jack_port_name(in_[i]));
  }
  // Connection errors are not checked, so a failed connect still leaves the stream playing.
  for (const auto& [source, destination] : deviceConnections_) jack_connect(client_, source.c_str(), destination.c_str());
  playing_.store(true);
  return true;
}

void JackSession::stop() {
  playing_.store(false);
  // A cycle that saw the stream playing finishes before the shell may change or go.
  while (inCycle_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::string> JackSession::otherPorts(const char* type, unsigned long flags) const {
  std::vector<std::string> found;
  const std::string ours = name() + ":";
  const char** names = jack_get_ports(client_, nullptr, type, flags);
  for (const char** port = names; port && *port; ++port)
    if (std::strncmp(*port, ours.c_str(), ours.size()) != 0) found.push_back(*port);
  if (names) jack_free(names);
  return found;
}

std::vector<std::string> JackSession::midiSources() const {
  return otherPorts(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
}

std::vector<std::string> JackSession::midiDestinations() const {
  return otherPorts(JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
}

bool JackSession::chooseConnection(std::string& chosen, const std::string& port, bool toUs, jack_port_t* ours) {
  const char* own = jack_port_name(ours);
  // The old connection is dropped and forgotten before the new one is tried, so a failed connect
  // leaves none.
  if (!chosen.empty())
    toUs ? jack_disconnect(client_, chosen.c_str(), own) : jack_disconnect(client_, own, chosen.c_str());
  chosen.clear();
  if (port.empty()) return true;
  const int result = toUs ? jack_connect(client_, port.c_str(), own) : jack_connect(client_, own, port.c_str());
  // EEXIST means the ports were already connected, which counts as success.
  if (result != 0 && result != EEXIST) return false;
  chosen = port;
  return true;
}

bool JackSession::chooseMidiSource(const std::string& port) { return chooseConnection(midiSource_, port, true, midiIn_); }

bool JackSession::chooseMidiDestination(const std::string& port) {
  return chooseConnection(midiDestination_, port, false, midiOut_);
}

void JackSession::sendMidi(const std::vector<unsigned char>& bytes) {
  // Only 1 to 3 byte messages fit an OutgoingMessage; when the queue holds 256 messages, further
  // ones are dropped.
  if (bytes.empty() || bytes.size() > 3) return;
  OutgoingMessage message{{0, 0, 0}, static_cast<uint8_t>(bytes.size())};
  std::copy(bytes.begin(), bytes.end(), message.bytes);
  std::lock_guard<std::mutex> lock(outgoingLock_);
  if (outgoing_.size() < kOutgoingCapacity) outgoing_.push_back(message);
}

int JackSession::bufferSizeChanged(uint32_t frames, void* self) {
  // JACK calls this between cycles, never during one.
  for (auto& buffer : static_cast<JackSession*>(self)->buffers_) buffer.assign(frames, 0.0);
  return 0;
}

int JackSession::process(uint32_t frames, void* self) {
  auto* session = static_cast<JackSession*>(self);
  // Set before playing_ is read, so stop() either sees this cycle or this cycle sees playing_
  // false.
  session->inCycle_.store(true);
  // A block larger than the buffers also plays silence, never past their end.
  if (session->playing_.load() && frames <= session->buffers_[0].size()) {
    session->runShell(frames);
  } else {
    for (jack_port_t* port : session->out_)
      std::fill_n(static_cast<float*>(jack_port_get_buffer(port, frames)), frames, 0.0f);
  }
  void* midiOut = jack_port_get_buffer(session->midiOut_, frames);
  // The MIDI output buffer must be cleared each cycle before events are written.
  jack_midi_clear_buffer(midiOut);
  // Never waits: messages queued while the lock is held go out in the next cycle.
  if (session->outgoingLock_.try_lock()) {
    for (const OutgoingMessage& message : session->outgoing_)
      jack_midi_event_write(midiOut, 0, message.bytes, message.size);
    session->outgoing_.clear();
    session->outgoingLock_.unlock();
  }
  session->inCycle_.store(false);
  return 0;
}

void JackSession::runShell(uint32_t frames) {
  // Channel and note messages reach the program before the block they arrive in; system
  // messages (clock, sensing, exclusive) are ignored as the MIDI devices ignore them.
  void* midiIn = jack_port_get_buffer(midiIn_, frames);
  const uint32_t events = jack_midi_get_event_count(midiIn);
  // Read once per block; a null pointer passes channel 0.
  const uint16_t* channel = midiInputChannel_.load();
  for (uint32_t i = 0; i < events; ++i) {
    jack_midi_event_t event;
    // Status bytes 0xF0 and above are system messages.
    if (jack_midi_event_get(&event, midiIn, i) != 0 || event.size < 1 || event.size > 3 || event.buffer[0] >= 0xF0)
      continue;
    message_.assign(event.buffer, event.buffer + event.size);
    shell_->midiInput(message_, channel ? *channel : 0);
  }
  double* left = buffers_[0].data();
  double* right = buffers_[1].data();
  // JACK's float samples are widened to doubles for the shell, and the shell's double output is
  // narrowed back below.
  for (int i = 0; i < 2; ++i) {
    const float* in = static_cast<const float*>(jack_port_get_buffer(in_[i], frames));
    std::copy(in, in + frames, buffers_[i].data());
  }
  shell_->audioCallback(left, right, buffers_[2].data(), buffers_[3].data(), static_cast<int>(frames), monoInput_);
  for (int i = 0; i < 2; ++i) {
    float* out = static_cast<float*>(jack_port_get_buffer(out_[i], frames));
    std::transform(buffers_[2 + i].begin(), buffers_[2 + i].begin() + frames, out,
                   [](double x) { return static_cast<float>(x); });
  }
}
