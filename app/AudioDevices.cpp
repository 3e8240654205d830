/*
 * Turns DeviceSettings into a running audio stream that feeds the standalone shell, keeping one
 * RtAudio object for the chosen driver. selectDriver rebuilds that object, and for JACK also a
 * JackSession, then calls probe to fill allNames_ by device index along with the input and output
 * index lists. deviceFor and indexOf map settings names back to those indexes. start resolves the
 * devices and numbers, then either hands the stream to the JACK session or opens a non-interleaved
 * RtAudio stream whose static callback forwards each block to the shell.
 */
#include "app/AudioDevices.h"

#include "app/JackSession.h"
#include "kit/standalone/IPlugStandalone.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// Any index other than 1 or 2, including out-of-range ones, falls back to ALSA.
RtAudio::Api apiForDriver(int driver) {
  switch (driver) {
  case 1: return RtAudio::UNIX_JACK;
  case 2: return RtAudio::LINUX_PULSE;
  default: return RtAudio::LINUX_ALSA;
  }
}
} // namespace

AudioDevices::AudioDevices() = default;

AudioDevices::~AudioDevices() { close(); }

std::vector<std::string> AudioDevices::driverNames() {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  std::vector<std::string> names;
  // The loop stops at the first back end not built in, so each name's position equals its driver
  // number; a missing JACK also leaves PulseAudio out.
  for (int driver = 0; driver < 3; ++driver) {
    if (std::find(compiled.begin(), compiled.end(), apiForDriver(driver)) == compiled.end()) break;
    names.push_back(driver == 0 ? "ALSA" : driver == 1 ? "JACK" : "PulseAudio");
  }
  return names;
}

void AudioDevices::selectDriver(int driver) {
  // The stream is closed while the old RtAudio object and JACK session still exist, since close()
  // uses both.
  close();
  jack_.reset();
  driver_ = driver;
  // open() returns null when no JACK server answers; jack_ then stays empty and start reports it.
  if (driver == 1) jack_ = JackSession::open();
  try {
    audio_ = std::make_unique<RtAudio>(apiForDriver(driver));
    audio_->showWarnings(false);
  } catch (const RtAudioError& e) {
    std::printf("%s\n", e.getMessage().c_str());
    audio_.reset();
  }
  probe();
}

// allNames_ keeps every device, including the program's own JACK client and unprobed ones, so
// positions in inputDevices_ and outputDevices_ index straight into it.
void AudioDevices::probe() {
  allNames_.clear();
  inputDevices_.clear();
  outputDevices_.clear();
  if (!audio_) return;
  unsigned count = audio_->getDeviceCount();
  for (unsigned i = 0; i < count; ++i) {
    RtAudio::DeviceInfo info;
    try {
      // If this throws, info keeps its defaults: it is listed with an empty name and reported as
      // unsuccessful below.
      info = audio_->getDeviceInfo(i);
    } catch (const RtAudioError& e) {
      std::printf("%s\n", e.getMessage().c_str());
    }
    allNames_.push_back(info.name);
    // The program's own JACK client is no device to play through.
    if (jack_ && info.name == jack_->name()) continue;
    if (info.probed) {
      if (info.inputChannels > 0) inputDevices_.push_back(static_cast<int>(i));
      if (info.outputChannels > 0) outputDevices_.push_back(static_cast<int>(i));
    } else {
      std::printf("%s: Probe Status = Unsuccessful\n", info.name.c_str());
    }
  }
}

int AudioDevices::channelCount(int device, bool input) const {
  if (!audio_ || device < 0) return 0;
  try {
    RtAudio::DeviceInfo info = audio_->getDeviceInfo(static_cast<unsigned>(device));
    return static_cast<int>(input ? info.inputChannels : info.outputChannels);
  } catch (const RtAudioError&) {
    return 0;
  }
}

std::vector<unsigned> AudioDevices::commonSampleRates(int inputDevice, int outputDevice) const {
  std::vector<unsigned> rates;
  if (!audio_) return rates;
  try {
    // If either lookup throws, the partly built list is returned, which is empty when the first or
    // second lookup fails.
    auto in = audio_->getDeviceInfo(static_cast<unsigned>(inputDevice)).sampleRates;
    auto out = audio_->getDeviceInfo(static_cast<unsigned>(outputDevice)).sampleRates;
    for (unsigned r : in)
      if (std::find(out.begin(), out.end(), r) != out.end()) rates.push_back(r);
  } catch (const RtAudioError&) {
  }
  return rates;
}

int AudioDevices::indexOf(const std::string& name) const {
  auto it = std::find(allNames_.begin(), allNames_.end(), name);
  return it == allNames_.end() ? -1 : static_cast<int>(it - allNames_.begin());
}

int AudioDevices::deviceFor(const std::string& name, bool input) const {
  if (!audio_) return -1;
  if (name != "Default Device") return indexOf(name);
  // RtAudio's default index is accepted only when it lies within the probed list, otherwise -1.
  int device = static_cast<int>(input ? audio_->getDefaultInputDevice() : audio_->getDefaultOutputDevice());
  return device < static_cast<int>(allNames_.size()) ? device : -1;
}

// While a JACK session exists, its playing flag decides, not the RtAudio stream.
bool AudioDevices::running() const { return jack_ ? jack_->running() : audio_ && audio_->isStreamRunning(); }

bool AudioDevices::start(const DeviceSettings& s, IPlugStandalone& shell) {
  if (!audio_) return false;
  int inputDevice =
      inputFollowsOutput(s.driver) ? deviceFor(s.audioOutputDevice, false) : deviceFor(s.audioInputDevice, true);
  int outputDevice = deviceFor(s.audioOutputDevice, false);
  // strtoul reads the leading digits: "48000" gives 48000 and a non-number gives 0.
  unsigned rate = static_cast<unsigned>(std::strtoul(s.sampleRate.c_str(), nullptr, 10));
  unsigned ioVector = static_cast<unsigned>(std::strtoul(s.ioVectorSize.c_str(), nullptr, 10));
  int signalVector = static_cast<int>(std::strtoul(s.signalVectorSize.c_str(), nullptr, 10));
  if (inputDevice < 0 || outputDevice < 0) return false;
  close();

  RtAudio::StreamParameters out, in;
  out.deviceId = static_cast<unsigned>(outputDevice);
  out.nChannels = 2;
  // Channel settings are 1-based: out1 = 3 starts at device channel 2, and 0 is treated as the
  // first.
  out.firstChannel = s.output1 > 0 ? s.output1 - 1u : 0u;
  in.deviceId = static_cast<unsigned>(inputDevice);
  in.nChannels = 2;
  in.firstChannel = s.input1 > 0 ? s.input1 - 1u : 0u;
  RtAudio::StreamOptions options;
  // Non-interleaved buffers hold all left frames, then all right frames, which is how the callback
  // splits them.
  options.flags = RTAUDIO_NONINTERLEAVED;
  options.streamName = "Ostrel";
  std::printf("\ntrying to start audio stream @ %i sr, %i iovs, %i sigvs\nindev = %i:%s\noutdev = %i:%s\n",
              static_cast<int>(rate), static_cast<int>(ioVector), signalVector, inputDevice,
              allNames_[inputDevice].c_str(), outputDevice, allNames_[outputDevice].c_str());
  // For JACK no RtAudio stream opens; the earlier close() already stopped any previous JACK
  // playback.
  if (driver_ == 1) {
    if (!jack_) {
      std::printf("no JACK server answers\n");
      return false;
    }
    return jack_->start(shell, allNames_[outputDevice], s.output1, s.input1, rate, signalVector, s.monoInput != 0);
  }
  // The shell is prepared and shell_ set before the stream starts, because the callback may run as
  // soon as startStream returns.
  shell.prepare(signalVector, rate);
  shell_ = &shell;
  monoInput_ = s.monoInput != 0;
  // RtAudio may change frames to the block size it actually uses.
  unsigned frames = ioVector;
  try {
    // A device without inputs still plays: the plug-in ignores its inputs.
    bool withInput = channelCount(inputDevice, true) >= 2;
    audio_->openStream(&out, withInput ? &in : nullptr, RTAUDIO_FLOAT64, rate, &frames,
                       &AudioDevices::callback, this, &options);
    audio_->startStream();
  } catch (const RtAudioError& e) {
    std::printf("%s\n", e.getMessage().c_str());
    close();
    return false;
  }
  return true;
}

// stop() pauses an open stream, while close() aborts it, dropping queued audio, and closes it.
void AudioDevices::stop() {
  if (jack_) jack_->stop();
  if (!audio_ || !audio_->isStreamRunning()) return;
  try {
    audio_->stopStream();
  } catch (const RtAudioError& e) {
    std::printf("%s\n", e.getMessage().c_str());
  }
}

void AudioDevices::close() {
  if (jack_) jack_->stop();
  if (!audio_ || !audio_->isStreamOpen()) return;
  try {
    if (audio_->isStreamRunning()) audio_->abortStream();
  } catch (const RtAudioError& e) {
    std::printf("%s\n", e.getMessage().c_str());
  }
  audio_->closeStream();
}

// input is null when the stream opened without input, so both input pointers passed on are null;
// returning 0 tells RtAudio to keep running.
int AudioDevices::callback(void* output, void* input, unsigned int frames, double, unsigned int status, void* user) {
  auto* self = static_cast<AudioDevices*>(user);
  if (status & RTAUDIO_OUTPUT_UNDERFLOW) std::printf("Stream underflow detected!\n");
  auto* out = static_cast<double*>(output);
  auto* in = static_cast<double*>(input);
  self->shell_->audioCallback(in, in ? in + frames : nullptr, out, out + frames, static_cast<int>(frames),
                              self->monoInput_);
  return 0;
}
