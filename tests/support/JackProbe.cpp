/*
 * Opens a JACK client with two audio inputs and one MIDI output, whose process callback runs on
 * JACK's thread. sendMidi queues messages under a mutex that the callback drains each cycle.
 * startCapture makes the callback copy both inputs into buffers of fixed size, and the atomic
 * captured_ count tells other threads how far it has got.
 */
#include "JackProbe.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cstring>

JackProbe::JackProbe(const std::string& name, size_t captureFrames) : left_(captureFrames), right_(captureFrames) {
  jack_status_t status;
  // JackNoStartServer makes the open fail rather than launch a server, which leaves ok() false and
  // no ports registered.
  client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (!client_) return;
  in_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  in_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(client_, &JackProbe::process, this);
  if (jack_activate(client_) != 0) {
    jack_client_close(client_);
    client_ = nullptr;
  }
}

JackProbe::~JackProbe() {
  if (client_) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

std::string JackProbe::midiPortName() const { return jack_port_name(midiOut_); }

std::string JackProbe::inputPortName() const { return jack_port_name(in_[0]); }

std::vector<std::string> JackProbe::ports(const char* pattern, bool audio, bool outputs) const {
  std::vector<std::string> names;
  const char** list = jack_get_ports(client_, pattern, audio ? JACK_DEFAULT_AUDIO_TYPE : JACK_DEFAULT_MIDI_TYPE,
                                     outputs ? JackPortIsOutput : JackPortIsInput);
  for (const char** p = list; p && *p; ++p) names.push_back(*p);
  if (list) jack_free(list);
  return names;
}

bool JackProbe::connect(const std::string& source, const std::string& destination) {
  int r = jack_connect(client_, source.c_str(), destination.c_str());
  // A connection that already exists counts as success.
  return r == 0 || r == EEXIST;
}

double JackProbe::sampleRate() const { return jack_get_sample_rate(client_); }

void JackProbe::sendMidi(const std::vector<unsigned char>& bytes) {
  std::lock_guard<std::mutex> lock(midiLock_);
  pendingMidi_.push_back(bytes);
}

int JackProbe::process(unsigned frames, void* arg) {
  auto* self = static_cast<JackProbe*>(arg);
  void* midi = jack_port_get_buffer(self->midiOut_, frames);
  jack_midi_clear_buffer(midi);
  // try_lock keeps JACK's thread from blocking: while sendMidi holds the lock, the queued messages
  // wait for a later cycle. Each queued message is written at frame offset 0 of the cycle.
  if (self->midiLock_.try_lock()) {
    for (const auto& message : self->pendingMidi_)
      jack_midi_event_write(midi, 0, message.data(), message.size());
    self->pendingMidi_.clear();
    self->midiLock_.unlock();
  }
  if (self->capturing_.load()) {
    size_t at = self->captured_.load();
    // The copy is clamped to the space left. With 1000 capture frames, 900 captured and a
    // 256-frame cycle, only 100 frames are copied; once the buffers are full, n is 0.
    size_t n = std::min<size_t>(frames, self->left_.size() - at);
    auto* l = static_cast<float*>(jack_port_get_buffer(self->in_[0], frames));
    auto* r = static_cast<float*>(jack_port_get_buffer(self->in_[1], frames));
    std::memcpy(&self->left_[at], l, n * sizeof(float));
    std::memcpy(&self->right_[at], r, n * sizeof(float));
    self->captured_.store(at + n);
  }
  return 0;
}
