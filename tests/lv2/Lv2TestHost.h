// A host of the built LV2 bundle written with lilv: the world with the bundle alone, a URID map,
// and instances whose ports it connects and runs as a host does.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "UridMap.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lv2host {

constexpr const char* kPluginUri = "https://www.quentra.com/plugins/ostrel";

// The world with the built bundle alone (OSTREL_LV2_PATH): an installed copy is not the one built.
class World {
public:
  World() {
    ::setenv("LV2_PATH", OSTREL_LV2_PATH, 1);
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kPluginUri);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
  }
  ~World() { lilv_world_free(world); }
  LilvNode* node(const char* uri) { return lilv_new_uri(world, uri); }

  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  UridMap urids;
};

// One instance, its ports connected: the event sequence, both outputs, the latency and every
// control port at its default. play() runs blocks paced like a sound card (the emulated hardware
// keeps real time) and keeps the left channel.
class Instance {
public:
  static constexpr int kBlock = 512;
  static constexpr double kRate = 48000.0;

  explicit Instance(World& w) : world_(w) {
    mapFeature_ = {LV2_URID__map, w.urids.map()};
    unmapFeature_ = {LV2_URID__unmap, w.urids.unmap()};
    features_ = {&mapFeature_, &unmapFeature_, nullptr};
    instance = lilv_plugin_instantiate(w.plugin, kRate, features_.data());
    if (!instance) return;
    uint32_t ports = lilv_plugin_get_num_ports(w.plugin);
    controls.assign(ports, 0.0f);
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(w.plugin, nullptr, nullptr, defaults.data());
    LilvNode* control = w.node(LV2_CORE__ControlPort);
    LilvNode* input = w.node(LV2_CORE__InputPort);
    LilvNode* audio = w.node(LV2_CORE__AudioPort);
    LilvNode* atom = w.node(LV2_ATOM__AtomPort);
    for (uint32_t p = 0; p < ports; ++p) {
      const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, p);
      if (lilv_port_is_a(w.plugin, port, control)) {
        controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
        lilv_instance_connect_port(instance, p, &controls[p]);
        const char* symbol = lilv_node_as_string(lilv_port_get_symbol(w.plugin, port));
        portOf[symbol] = p;
      } else if (lilv_port_is_a(w.plugin, port, audio)) {
        outputs.emplace_back(kBlock, 0.0f);
        lilv_instance_connect_port(instance, p, outputs.back().data());
      } else if (lilv_port_is_a(w.plugin, port, atom) && lilv_port_is_a(w.plugin, port, input)) {
        lilv_instance_connect_port(instance, p, events_.data());
      }
    }
    for (LilvNode* n : {control, input, audio, atom}) lilv_node_free(n);
    lv2_atom_forge_init(&forge_, w.urids.map());
    midiEvent_ = w.urids.id(LV2_MIDI__MidiEvent);
    clearEvents();
    lilv_instance_activate(instance);
  }
  ~Instance() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  bool valid() const { return instance && outputs.size() == 2; }
  float latency() const { return controls[3]; }

  // A MIDI message at a frame of the next block.
  void midi(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    const uint8_t bytes[3] = {status, data1, data2};
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_atom(&forge_, 3, midiEvent_);
    lv2_atom_forge_write(&forge_, bytes, 3);
  }
  LV2_Atom_Forge& forge() { return forge_; }

  std::vector<float> play(double seconds) {
    std::vector<float> left;
    auto next = std::chrono::steady_clock::now();
    int blocks = static_cast<int>(seconds * kRate / kBlock);
    for (int b = 0; b < blocks; ++b) {
      lilv_instance_run(instance, kBlock);
      clearEvents();
      left.insert(left.end(), outputs[0].begin(), outputs[0].end());
      next += std::chrono::microseconds(static_cast<int64_t>(1e6 * kBlock / kRate));
      std::this_thread::sleep_until(next);
    }
    return left;
  }

  const LV2_State_Interface* stateInterface() const {
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  }

  LilvInstance* instance = nullptr;
  std::vector<float> controls; // indexed by port; non-control entries unused
  std::map<std::string, uint32_t> portOf;
  std::vector<std::vector<float>> outputs;

private:
  void clearEvents() {
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(events_.data()), events_.size() * sizeof(uint64_t));
    lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0);
  }

  World& world_;
  LV2_Feature mapFeature_{}, unmapFeature_{};
  std::vector<const LV2_Feature*> features_;
  std::vector<uint64_t> events_ = std::vector<uint64_t>(1024); // 8 KiB, aligned for atoms
  LV2_Atom_Forge forge_{};
  LV2_Atom_Forge_Frame sequenceFrame_{};
  LV2_URID midiEvent_ = 0;
};

} // namespace lv2host
