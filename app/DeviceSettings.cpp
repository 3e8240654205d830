#include "app/DeviceSettings.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <fstream>

const std::vector<std::string> kIoVectorSizes = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const std::vector<std::string> kSignalVectorSizes = {"16", "32", "64", "128", "256", "512", "1024"};
const std::vector<std::string> kMidiChannelNames = {"all", "1", "2",  "3",  "4",  "5",  "6",  "7", "8",
                                                    "9",   "10", "11", "12", "13", "14", "15", "16"};

bool DeviceSettings::sameAudio(const DeviceSettings& o) const {
  return driver == o.driver && audioInputDevice == o.audioInputDevice && audioOutputDevice == o.audioOutputDevice &&
         sampleRate == o.sampleRate && ioVectorSize == o.ioVectorSize && signalVectorSize == o.signalVectorSize &&
         input1 == o.input1 && input2 == o.input2 && output1 == o.output1 && output2 == o.output2 &&
         monoInput == o.monoInput;
}

bool DeviceSettings::sameMidi(const DeviceSettings& o) const {
  return midiInputDevice == o.midiInputDevice && midiOutputDevice == o.midiOutputDevice &&
         midiInputChannel == o.midiInputChannel && midiOutputChannel == o.midiOutputChannel;
}

namespace {
using Tree = boost::property_tree::ptree;

std::string text(const Tree& tree, const char* key, const char* fallback) {
  std::string value = tree.get<std::string>(key, fallback);
  if (value.size() > kSettingsTextLength) value.resize(kSettingsTextLength);
  return value;
}

// Like the profile reader: the leading decimal digits, 0 when there are none, as a 16-bit value.
uint16_t number(const Tree& tree, const char* key, unsigned fallback) {
  auto value = tree.get_optional<std::string>(key);
  if (!value) return static_cast<uint16_t>(fallback);
  return static_cast<uint16_t>(std::strtoul(value->c_str(), nullptr, 10));
}
} // namespace

bool readDeviceSettings(const std::string& path, DeviceSettings& s) {
  Tree tree;
  try {
    boost::property_tree::read_ini(path, tree);
  } catch (const boost::property_tree::ini_parser_error&) {
    return false;
  }
  s.driver = number(tree, "audio.driver", 0);
  s.audioInputDevice = text(tree, "audio.indev", "Default Device");
  s.audioOutputDevice = text(tree, "audio.outdev", "Default Device");
  s.input1 = number(tree, "audio.in1", 1);
  s.input2 = number(tree, "audio.in2", 2);
  s.output1 = number(tree, "audio.out1", 1);
  s.output2 = number(tree, "audio.out2", 2);
  s.monoInput = number(tree, "audio.monoinput", 0);
  s.ioVectorSize = text(tree, "audio.iovs", "512");
  s.signalVectorSize = text(tree, "audio.sigvs", "32");
  s.sampleRate = text(tree, "audio.sr", "44100");
  s.midiInputDevice = text(tree, "midi.indev", "no input");
  s.midiOutputDevice = text(tree, "midi.outdev", "no output");
  s.midiInputChannel = number(tree, "midi.inchan", 0);
  s.midiOutputChannel = number(tree, "midi.outchan", 0);
  return true;
}

bool writeDeviceSettings(const std::string& path, const DeviceSettings& s) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return false;
  out << "[audio]\n"
      << "driver=" << s.driver << "\n"
      << "indev=" << s.audioInputDevice << "\n"
      << "outdev=" << s.audioOutputDevice << "\n"
      << "in1=" << s.input1 << "\n"
      << "in2=" << s.input2 << "\n"
      << "out1=" << s.output1 << "\n"
      << "out2=" << s.output2 << "\n"
      << "monoinput=" << s.monoInput << "\n"
      << "iovs=" << s.ioVectorSize << "\n"
      << "sigvs=" << s.signalVectorSize << "\n"
      << "sr=" << s.sampleRate << "\n"
      << "[midi]\n"
      << "indev=" << s.midiInputDevice << "\n"
      << "outdev=" << s.midiOutputDevice << "\n"
      << "inchan=" << s.midiInputChannel << "\n"
      << "outchan=" << s.midiOutputChannel << "\n";
  return static_cast<bool>(out);
}

void chooseVectorSizes(DeviceSettings& s, const std::string& io, const std::string& signal) {
  if (std::strtoul(io.c_str(), nullptr, 10) < std::strtoul(signal.c_str(), nullptr, 10)) {
    s.ioVectorSize = io;
    s.signalVectorSize = "16";
    return;
  }
  s.ioVectorSize = io;
  s.signalVectorSize = signal;
}
