// The program's own JACK client while the JACK driver is chosen: one client "Ostrel" with the
// stereo audio ports the stream plays through ("outport 0", "outport 1", "inport 0", "inport 1")
// and the MIDI ports "midi_in" and "midi_out" that any program may connect to. The MIDI devices
// chosen in the Preferences are connections to those two ports. The client is active from the
// start, so the MIDI ports can be connected before any stream runs; a stream plays once start()
// has prepared the program for the server's rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
class IPlugStandalone;

class JackSession {
public:
  static constexpr const char* kClientName = "Ostrel";

  // Opens and activates the client on a running server (never starting one); nullptr when no
  // server answers.
  static std::unique_ptr<JackSession> open();
  ~JackSession();
  JackSession(const JackSession&) = delete;
  JackSession& operator=(const JackSession&) = delete;

  unsigned sampleRate() const;
  // The client's own name (the server may have given another one when "Ostrel" was taken).
  std::string name() const;

  // Plays the shell through the audio ports, connected to the device client's ports from the
  // given channel (1-based) on. False, with the reason printed, when the rate is not the server's.
  bool start(IPlugStandalone& shell, const std::string& device, int firstOutput, int firstInput, unsigned rate,
             int signalVectorSize, bool monoInput);
  // Silences the stream; returns once the audio thread no longer runs the shell.
  void stop();
  bool running() const { return playing_.load(); }

  // Other clients' MIDI ports: sources may feed "midi_in", destinations take "midi_out".
  std::vector<std::string> midiSources() const;
  std::vector<std::string> midiDestinations() const;
  // Connects one other port to our MIDI port, replacing the one chosen before ("" for none).
  // False when the port cannot be connected.
  bool chooseMidiSource(const std::string& port);
  bool chooseMidiDestination(const std::string& port);
  // Messages reach the shell's MIDI input with this channel filter (0 all, 1 to 16).
  void setMidiInputChannel(const uint16_t* channel) { midiInputChannel_.store(channel); }
  // Queues a message for "midi_out" (up to three bytes; the queue drops what does not fit).
  void sendMidi(const std::vector<unsigned char>& bytes);

private:
  JackSession() = default;
  static int process(uint32_t frames, void* self);
  static int bufferSizeChanged(uint32_t frames, void* self);
  void runShell(uint32_t frames);
  std::vector<std::string> otherPorts(const char* type, unsigned long flags) const;
  bool chooseConnection(std::string& chosen, const std::string& port, bool toUs, jack_port_t* ours);

  jack_client_t* client_ = nullptr;
  jack_port_t* out_[2] = {};
  jack_port_t* in_[2] = {};
  jack_port_t* midiIn_ = nullptr;
  jack_port_t* midiOut_ = nullptr;
  IPlugStandalone* shell_ = nullptr;
  bool monoInput_ = false;
  std::atomic<bool> playing_{false};
  std::atomic<bool> inCycle_{false};
  std::atomic<const uint16_t*> midiInputChannel_{nullptr};
  std::vector<double> buffers_[4]; // the shell's left and right input and output
  std::vector<unsigned char> message_;
  std::string midiSource_, midiDestination_;
  std::vector<std::pair<std::string, std::string>> deviceConnections_; // source, destination

  struct OutgoingMessage {
    unsigned char bytes[3];
    uint8_t size;
  };
  std::mutex outgoingLock_;
  std::vector<OutgoingMessage> outgoing_;
};
