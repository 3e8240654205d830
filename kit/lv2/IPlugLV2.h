// The kit's LV2 binding: one plug-in instance behind the LV2 instance interface. It owns the
// plug-in, hands it the host's MIDI and time position from the event port, applies the control
// ports that changed, renders into the two audio outputs, reports the latency on its port, and
// saves and restores the plug-in's state through the state interface.
#pragma once

#include "kit/IHostBinding.h"
#include "kit/IPlugBase.h"
#include "kit/lv2/Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class IPlugLV2 final : public IHostBinding {
public:
  // The audio is rendered in pieces of at most this many frames, so the plug-in's buffers never
  // grow in run.
  static constexpr int kMaxChunk = 512;

  // Takes ownership of the plug-in and becomes its host binding. `ports` are the control ports
  // the bundle declares; `map` the host's URID map.
  IPlugLV2(std::unique_ptr<IPlugBase> plug, std::vector<lv2ports::ControlPort> ports, const LV2_URID_Map& map);
  ~IPlugLV2() override;

  IPlugBase& plug() { return *plug_; }
  uint32_t portCount() const { return lv2ports::kFirstControl + static_cast<uint32_t>(ports_.size()); }
  static uint32_t controlPortIndex(size_t k) { return lv2ports::kFirstControl + static_cast<uint32_t>(k); }
  // Every control port's parameter as its value now, in the port's range; `values` grows only the
  // first time.
  void controlValues(std::vector<float>& values);
  // One panel window at a time shows the plug-in's one drawing surface.
  bool claimEditor(const void* ui);
  void releaseEditor(const void* ui);

  void connectPort(uint32_t port, void* data);
  void run(uint32_t frames);

  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  // The URI of the state's property that holds the plug-in's whole state as one chunk.
  static const char* stateKeyUri();
  // The URI of the property a preset of the bundle holds instead: the name of one of the
  // plug-in's programs, which restoring it selects.
  static const char* programKeyUri();

  // IHostBinding: what the plug-in asks of the host.
  void getTime(ITimeInfo& info) override;
  double getTempo() override;
  bool recordsWithTransport() override { return true; }

private:
  struct Uris {
    LV2_URID atomBlank, atomObject, atomFloat, atomDouble, atomInt, atomLong, atomChunk;
    LV2_URID atomString, midiEvent, timePosition, timeBar, timeBarBeat, timeBeatUnit, timeBeatsPerBar,
        timeBeatsPerMinute, timeFrame, timeSpeed, stateKey, programKey;
  };
  // The host's time position as the last Position object gave it, moved on with each block.
  struct Position {
    bool known = false;
    double tempo = 120.0;
    double speed = 0.0;
    double frame = 0.0;
    double beat = 0.0; // in quarter notes from the start
    int numerator = 4;
    int denominator = 4;
  };

  void applyControlPorts();
  void readPosition(const LV2_Atom_Object* object);
  LV2_State_Status selectProgramNamed(const char* name, size_t size);
  void deliverMidi(const LV2_Atom_Event* event, int chunkStart, int chunkFrames);

  std::unique_ptr<IPlugBase> plug_;
  std::vector<lv2ports::ControlPort> ports_;
  Uris uris_{};

  const LV2_Atom_Sequence* events_ = nullptr;
  std::array<float*, 2> outputs_{};
  float* latency_ = nullptr;
  std::vector<const float*> controls_;
  std::vector<float> lastSeen_; // each control port's value when the plug-in last took it
  const void* editor_ = nullptr;

  std::array<std::vector<double>, 2> scratch_;
  std::vector<double> zeros_;
  Position position_;
  int chunkStart_ = 0;
};
