/*
 * Serves MIDI either through a given JackSession or through RtMidi input and output ports it owns;
 * each public method branches on jack_ first. The name lists hold "off" at index 0, so a list
 * index minus one is the port number. refreshNames() fills the lists, and openInput() and
 * openOutput() match names against them as they last were. Incoming RtMidi messages reach the
 * shell through onInput(), with the channel filter read at each message.
 */
#include "app/MidiPorts.h"

#include "app/JackSession.h"
#include "kit/standalone/IPlugStandalone.h"

#include <RtMidi.h>

#include <algorithm>
#include <cstdio>

namespace {
template <class Port> std::unique_ptr<Port> makePort(int driver, const char* client) {
  // The preferred API is tried first, then JACK; with the JACK driver chosen, JACK is simply tried
  // twice. When both throw, the errors are printed and nullptr is returned.
  RtMidi::Api first = driver == 1 ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
  for (RtMidi::Api api : {first, RtMidi::UNIX_JACK}) {
    try {
      return std::make_unique<Port>(api, client);
    } catch (const RtMidiError& e) {
      std::printf("%s\n", e.getMessage().c_str());
    }
  }
  return nullptr;
}

template <class Port> std::vector<std::string> portNames(Port* port) {
  std::vector<std::string> names = {"off"};
  // Without a port the list is just "off".
  if (!port) return names;
  unsigned count = port->getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(port->getPortName(i));
  return names;
}

// The port number for a name, -1 for "off", -2 when no port has that name.
int portFor(const std::vector<std::string>& names, const std::string& name) {
  if (name == "off") return -1;
  auto it = std::find(names.begin() + 1, names.end(), name);
  // Example: with names {"off", "A", "B"}, "B" is found at index 2 and gives port 1.
  return it == names.end() ? -2 : static_cast<int>(it - names.begin()) - 1;
}
} // namespace

MidiPorts::MidiPorts(int driver, IPlugStandalone& shell, const uint16_t* inputChannel, JackSession* jack)
    : shell_(shell), inputChannel_(inputChannel), jack_(jack) {
  // With the session, no RtMidi ports are made; the session applies the channel filter itself.
  if (jack_) {
    jack_->setMidiInputChannel(inputChannel);
    refreshNames();
    return;
  }
  in_ = makePort<RtMidiIn>(driver, JackSession::kClientName);
  out_ = makePort<RtMidiOut>(driver, JackSession::kClientName);
  if (in_) {
    in_->setCallback(&MidiPorts::onInput, this);
    in_->ignoreTypes(true, true, true);
  }
  refreshNames();
}

MidiPorts::~MidiPorts() {
  if (in_) in_->cancelCallback();
  closeAll();
}

void MidiPorts::refreshNames() {
  if (jack_) {
    inputNames_ = {"off"};
    outputNames_ = {"off"};
    for (const std::string& name : jack_->midiSources()) inputNames_.push_back(name);
    for (const std::string& name : jack_->midiDestinations()) outputNames_.push_back(name);
    return;
  }
  inputNames_ = portNames(in_.get());
  outputNames_ = portNames(out_.get());
}

bool MidiPorts::openInput(const std::string& name) {
  int port = portFor(inputNames_, name);
  if (jack_) {
    if (port == -2) return false;
    // A known name whose connection fails still returns true, so the caller keeps the setting;
    // only an unknown name returns false.
    if (!jack_->chooseMidiSource(port == -1 ? std::string() : name)) std::printf("could not connect %s\n", name.c_str());
    return true;
  }
  // Without an RtMidi port, known names still succeed.
  if (!in_) return port != -2;
  in_->closePort();
  // The old port is closed before any choice, so "off" closes it, and an unknown name closes it
  // too before returning false.
  if (port < 0) return port == -1;
  try {
    in_->openPort(static_cast<unsigned>(port), "midi_in");
  } catch (const RtMidiError& e) {
    std::printf("%s\n", e.getMessage().c_str());
  }
  return true;
}

bool MidiPorts::openOutput(const std::string& name) {
  int port = portFor(outputNames_, name);
  if (jack_) {
    if (port == -2) return false;
    if (!jack_->chooseMidiDestination(port == -1 ? std::string() : name))
      std::printf("could not connect %s\n", name.c_str());
    return true;
  }
  if (!out_) return port != -2;
  out_->closePort();
  if (port < 0) return port == -1;
  try {
    out_->openPort(static_cast<unsigned>(port), "midi_out");
  } catch (const RtMidiError& e) {
    std::printf("%s\n", e.getMessage().c_str());
  }
  return true;
}

void MidiPorts::closeAll() {
  if (jack_) {
    // Empty names drop the connections chosen before.
    jack_->chooseMidiSource({});
    jack_->chooseMidiDestination({});
  }
  if (in_) in_->closePort();
  if (out_) out_->closePort();
}

void MidiPorts::send(const std::vector<unsigned char>& bytes) {
  if (jack_) {
    jack_->sendMidi(bytes);
    return;
  }
  if (!out_ || !out_->isPortOpen()) return;
  try {
    out_->sendMessage(&bytes);
  } catch (const RtMidiError& e) {
    std::printf("%s\n", e.getMessage().c_str());
  }
}

void MidiPorts::onInput(double, std::vector<unsigned char>* message, void* user) {
  auto* self = static_cast<MidiPorts*>(user);
  // The pointed-to channel is read at each message, so later changes apply at once; with no
  // pointer the filter is 0, all channels.
  if (message) self->shell_.midiInput(*message, self->inputChannel_ ? *self->inputChannel_ : 0);
}
