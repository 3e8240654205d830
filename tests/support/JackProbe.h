// Test helper: a JACK client that records two audio inputs and sends MIDI from one output port,
// so tests can play a program through JACK and listen to what it returns.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

class JackProbe {
public:
  // Opens the client on the server named by JACK_DEFAULT_SERVER; ok() tells whether it worked.
  JackProbe(const std::string& name, size_t captureFrames);
  ~JackProbe();
  bool ok() const { return client_ != nullptr; }
  std::string midiPortName() const;
  std::string inputPortName() const;
  std::vector<std::string> ports(const char* pattern, bool audio, bool outputs) const;
  bool connect(const std::string& source, const std::string& destination);
  double sampleRate() const;

  void sendMidi(const std::vector<unsigned char>& bytes);
  // Starts recording from now; frames() grows up to the capture size.
  void startCapture() { captured_.store(0); capturing_.store(true); }
  size_t frames() const { return captured_.load(); }
  const std::vector<float>& left() const { return left_; }

private:
  static int process(unsigned frames, void* self);
  jack_client_t* client_ = nullptr;
  jack_port_t* in_[2] = {};
  jack_port_t* midiOut_ = nullptr;
  std::vector<float> left_, right_;
  std::atomic<size_t> captured_{0};
  std::atomic<bool> capturing_{false};
  std::mutex midiLock_;
  std::vector<std::vector<unsigned char>> pendingMidi_;
};
