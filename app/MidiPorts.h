// The standalone program's MIDI ports: one input whose messages reach the plug-in, one output
// the plug-in may send to. Port lists start with "off". With the program's JACK client, the
// chosen ports are connections to its own "midi_in" and "midi_out"; otherwise RtMidi's ports of
// the client "Ostrel" are.
#pragma once

#include <memory>
#include <string>
#include <vector>

class RtMidiIn;
class RtMidiOut;
class IPlugStandalone;
class JackSession;

class MidiPorts {
public:
  // The JACK client's MIDI ports when it is given; else JACK MIDI while the JACK driver is chosen,
  // the ALSA sequencer otherwise (falling back to JACK where no sequencer exists). Errors are
  // printed and leave that side absent.
  MidiPorts(int driver, IPlugStandalone& shell, const uint16_t* inputChannel, JackSession* jack = nullptr);
  ~MidiPorts();

  const std::vector<std::string>& inputNames() const { return inputNames_; }
  const std::vector<std::string>& outputNames() const { return outputNames_; }
  void refreshNames();

  // Opens the port of that exact name ("off" opens none). Returns false when the name names no
  // port: the caller then stores "off" and rewrites the settings file.
  bool openInput(const std::string& name);
  bool openOutput(const std::string& name);
  void closeAll();
  void send(const std::vector<unsigned char>& bytes);

private:
  static void onInput(double, std::vector<unsigned char>* message, void* user);

  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::vector<std::string> inputNames_;
  std::vector<std::string> outputNames_;
  IPlugStandalone& shell_;
  const uint16_t* inputChannel_;
  JackSession* jack_;
};
