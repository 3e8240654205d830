// The built LV2 bundle in a host written with lilv: its ports as the parameter list declares
// them, a note played against the emulated unit, the state a session keeps, and the panel in the
// host's window.
#include "Lv2TestHost.h"

#include "common/ParamIndex.h"
#include "kit/IPlugBase.h"
#include "kit/IPluginState.h"
#include "presets/BankFile.h"
#include "presets/FactoryBank.h"
#include "tests/support/LoadedModule.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest.
#include "tests/vst3/HostWindow.h"

#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace lv2host;

namespace {

constexpr uint32_t kPluginCode = ('V' << 24) | ('d' << 16) | ('r' << 8) | 'l';

// The user folder and the shared block of these tests are their own, never a user's.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new loadedmodule::PrivateUserFolder("ostrelLv2Test"));

// One row of the parameter list (tests/core/data/parameters.tsv).
struct ListedParameter {
  std::string name, kind, label;
  double minimum = 0, maximum = 0, defaultValue = 0;
  bool automatable = false;
  int texts = 0;
};

std::vector<ListedParameter> parameterList() {
  std::ifstream file(OSTREL_SOURCE_DIR "/tests/core/data/parameters.tsv");
  std::vector<ListedParameter> rows;
  std::string line;
  std::getline(file, line); // the header
  while (std::getline(file, line)) {
    std::vector<std::string> cells;
    std::stringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    cells.resize(11);
    ListedParameter row;
    row.name = cells[1];
    row.kind = cells[2];
    row.minimum = cells[3].empty() ? 0 : std::stod(cells[3]);
    row.maximum = cells[4].empty() ? 0 : std::stod(cells[4]);
    row.defaultValue = cells[5].empty() ? 0 : std::stod(cells[5]);
    row.label = cells[8];
    row.automatable = cells[9] == "1";
    for (char c : cells[10]) row.texts += c == '=';
    rows.push_back(row);
  }
  return rows;
}

class Lv2Plugin : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(world.plugin, nullptr) << "lilv finds the plug-in in " OSTREL_LV2_PATH; }
  World world;
};

// Every parameter a host may automate is a control port with its name, range, default and kind;
// the others are no ports.
TEST_F(Lv2Plugin, EveryAutomatableParameterIsAControlPortAsTheListDeclaresIt) {
  std::vector<ListedParameter> listed;
  for (const ListedParameter& row : parameterList())
    if (row.kind != "none" && row.automatable) listed.push_back(row);
  ASSERT_GT(listed.size(), 400u);
  const uint32_t ports = lilv_plugin_get_num_ports(world.plugin);
  ASSERT_EQ(ports, 4 + listed.size());
  std::vector<float> minimum(ports), maximum(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(world.plugin, minimum.data(), maximum.data(), defaults.data());
  LilvNode* integer = world.node(LV2_CORE__integer);
  LilvNode* toggled = world.node(LV2_CORE__toggled);
  LilvNode* enumeration = world.node(LV2_CORE__enumeration);
  for (uint32_t k = 0; k < listed.size(); ++k) {
    const ListedParameter& row = listed[k];
    const uint32_t p = 4 + k;
    const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, p);
    LilvNode* name = lilv_port_get_name(world.plugin, port);
    EXPECT_STREQ(lilv_node_as_string(name), row.name.c_str()) << p;
    lilv_node_free(name);
    EXPECT_FLOAT_EQ(minimum[p], row.minimum) << row.name;
    EXPECT_FLOAT_EQ(maximum[p], row.maximum) << row.name;
    EXPECT_FLOAT_EQ(defaults[p], row.defaultValue) << row.name;
    EXPECT_EQ(lilv_port_has_property(world.plugin, port, toggled), row.kind == "bool") << row.name;
    EXPECT_EQ(lilv_port_has_property(world.plugin, port, enumeration), row.kind == "enum") << row.name;
    EXPECT_EQ(lilv_port_has_property(world.plugin, port, integer), row.kind == "enum" || row.kind == "int")
        << row.name;
    LilvScalePoints* points = lilv_port_get_scale_points(world.plugin, port);
    const int pointCount = points ? static_cast<int>(lilv_scale_points_size(points)) : 0;
    lilv_scale_points_free(points);
    EXPECT_EQ(pointCount, row.kind == "bool" ? 0 : row.texts) << row.name;
  }
  for (LilvNode* n : {integer, toggled, enumeration}) lilv_node_free(n);
}

// The state interface as a host calls it, with the one chunk it stores.
struct StoredChunk {
  std::vector<uint8_t> bytes;
  uint32_t key = 0, type = 0, flags = 0;
};

StoredChunk saveState(Instance& instance) {
  StoredChunk chunk;
  auto store = [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags) {
    auto* out = static_cast<StoredChunk*>(h);
    out->key = key;
    out->type = type;
    out->flags = flags;
    out->bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    return LV2_STATE_SUCCESS;
  };
  EXPECT_EQ(instance.stateInterface()->save(lilv_instance_get_handle(instance.instance), store, &chunk, 0, nullptr),
            LV2_STATE_SUCCESS);
  return chunk;
}

LV2_State_Status restoreState(Instance& instance, const StoredChunk& chunk) {
  auto retrieve = [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
    auto* in = static_cast<const StoredChunk*>(h);
    if (key != in->key) return nullptr;
    *size = in->bytes.size();
    *type = in->type;
    *flags = in->flags;
    return in->bytes.data();
  };
  return instance.stateInterface()->restore(lilv_instance_get_handle(instance.instance), retrieve,
                                            const_cast<StoredChunk*>(&chunk), 0, nullptr);
}

std::vector<double> valuesOf(Instance& instance) {
  StoredChunk chunk = saveState(instance);
  auto decoded = pluginstate::decode(chunk.bytes, kPluginCode, param::kCount);
  EXPECT_TRUE(decoded.has_value());
  return decoded ? decoded->values : std::vector<double>{};
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / std::max<size_t>(1, to - from));
}

class Lv2PluginOnTheUnit : public Lv2Plugin {
protected:
  void SetUp() override {
    loadedmodule::storeTuningOfTheEmulatedUnit();
    Lv2Plugin::SetUp();
  }
  ScopedEnv device{"OSTREL_DEVICE", "emulator"};
};

// A session that kept "USB Active" on takes the hardware when its state comes back; a note then
// sounds at its pitch once the reported latency has passed, and not before.
TEST_F(Lv2PluginOnTheUnit, PlaysANoteAtItsPitchAfterTheReportedLatency) {
  Instance synth(world);
  ASSERT_TRUE(synth.valid());
  StoredChunk session = saveState(synth);
  auto state = pluginstate::decode(session.bytes, kPluginCode, param::kCount);
  ASSERT_TRUE(state);
  state->values[param::kUsbActive] = 1.0;
  session.bytes = pluginstate::encode(kPluginCode, *state);
  ASSERT_EQ(restoreState(synth, session), LV2_STATE_SUCCESS);
  synth.play(1.0);
  ASSERT_EQ(valuesOf(synth)[param::kUsbActive], 1.0) << "the link was taken";
  const int latency = static_cast<int>(synth.latency());
  ASSERT_GT(latency, 0) << "the latency port carries the round trip";

  synth.midi(0, 0x90, 69, 100); // A4
  std::vector<float> note = synth.play(1.5);
  const size_t settled = note.size() / 2;
  ASSERT_GT(rms(note, settled, note.size()), 0.01) << "the note is heard";
  EXPECT_NEAR(loadedmodule::strongestFrequency(note, settled, Instance::kRate, 300.0, 600.0), 440.0,
              440.0 * 0.015);
  size_t onset = 0;
  while (onset < note.size() && std::fabs(note[onset]) < 0.01f) ++onset;
  // The note's attack takes a few dozen samples to pass the threshold.
  EXPECT_GE(static_cast<int>(onset), latency - 64) << "nothing sounds before the reported latency";
  EXPECT_LE(static_cast<int>(onset), latency + 2 * Instance::kBlock) << "the note follows the latency closely";
  synth.midi(0, 0x80, 69, 0);
  synth.play(0.1);
}

// A session as lilv keeps it (every port's value and the state chunk, written out as Turtle and
// read back) restored into a fresh instance gives back every value, the ones that are ports and
// the ones that live in the state alone, and the program's name.
TEST_F(Lv2Plugin, ASessionRestoredIntoAFreshInstanceGivesBackEveryValue) {
  Instance first(world);
  ASSERT_TRUE(first.valid());
  first.controls[first.portOf.at("oscillator_1_pulsewidth")] = 23.5f;
  first.controls[first.portOf.at("oscillator_2_semi")] = -7.0f;
  first.controls[first.portOf.at("filter_type")] = 1.0f;
  first.play(0.05);
  // What only the state carries: a tempo-synced LFO rate and the panel's program name.
  StoredChunk chunk = saveState(first);
  auto edited = pluginstate::decode(chunk.bytes, kPluginCode, param::kCount);
  ASSERT_TRUE(edited);
  edited->values[param::lfoBase(1) + param::kLfoSyncActive] = 1.0;
  edited->values[param::lfoBase(1) + param::kLfoRate] = 5.0;
  edited->name = "Evening Pad";
  chunk.bytes = pluginstate::encode(kPluginCode, *edited);
  ASSERT_EQ(restoreState(first, chunk), LV2_STATE_SUCCESS);
  const std::vector<double> expected = valuesOf(first);
  ASSERT_EQ(expected[param::lfoBase(1) + param::kLfoRate], 5.0);

  auto portValue = [](const char* symbol, void* data, uint32_t* size, uint32_t* type) -> const void* {
    auto* instance = static_cast<Instance*>(data);
    auto found = instance->portOf.find(symbol);
    if (found == instance->portOf.end() || found->second == 3) return nullptr; // inputs only
    *size = sizeof(float);
    *type = instance->forge().Float;
    return &instance->controls[found->second];
  };
  LilvState* saved = lilv_state_new_from_instance(world.plugin, first.instance, world.urids.map(), nullptr, nullptr,
                                                  nullptr, nullptr, portValue, &first,
                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  ASSERT_NE(saved, nullptr);
  char* text = lilv_state_to_string(world.world, world.urids.map(), world.urids.unmap(), saved,
                                    "urn:ostrel:session", nullptr);
  lilv_state_free(saved);
  ASSERT_NE(text, nullptr);
  LilvState* reopened = lilv_state_new_from_string(world.world, world.urids.map(), text);
  lilv_free(text);
  ASSERT_NE(reopened, nullptr);

  Instance second(world);
  ASSERT_TRUE(second.valid());
  auto setPort = [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
    auto* instance = static_cast<Instance*>(data);
    if (size == sizeof(float) && type == instance->forge().Float)
      instance->controls.at(instance->portOf.at(symbol)) = *static_cast<const float*>(value);
  };
  lilv_state_restore(reopened, second.instance, setPort, &second, 0, nullptr);
  lilv_state_free(reopened);
  second.play(0.05); // the host's port values reach the plug-in in its next run
  EXPECT_EQ(valuesOf(second), expected);
  auto restored = pluginstate::decode(saveState(second).bytes, kPluginCode, param::kCount);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->name, "Evening Pad");
}

// A state that is not this plug-in's whole state changes nothing.
TEST_F(Lv2Plugin, RefusesAStateThatIsNotItsOwnAndKeepsWhatItHad) {
  Instance synth(world);
  ASSERT_TRUE(synth.valid());
  const StoredChunk good = saveState(synth);
  EXPECT_EQ(good.type, world.urids.id(LV2_ATOM__Chunk));
  EXPECT_TRUE(good.flags & LV2_STATE_IS_PORTABLE);
  const std::vector<double> before = valuesOf(synth);
  struct Case {
    const char* what;
    std::function<void(StoredChunk&)> spoil;
    LV2_State_Status status;
  };
  const std::vector<Case> cases = {
      {"cut short", [](StoredChunk& c) { c.bytes.resize(c.bytes.size() / 2); }, LV2_STATE_ERR_UNKNOWN},
      {"another plug-in's tag", [](StoredChunk& c) { c.bytes[0] ^= 0x20; }, LV2_STATE_ERR_UNKNOWN},
      {"a value that is not a number",
       [](StoredChunk& c) { std::fill_n(c.bytes.begin() + 16, 8, uint8_t{0xFF}); }, LV2_STATE_ERR_UNKNOWN},
      {"another type", [&](StoredChunk& c) { c.type = world.urids.id(LV2_ATOM__String); }, LV2_STATE_ERR_BAD_TYPE},
      {"another key", [&](StoredChunk& c) { c.key = world.urids.id("urn:other#state"); }, LV2_STATE_ERR_NO_PROPERTY},
  };
  for (const Case& c : cases) {
    StoredChunk spoilt = good;
    spoilt.bytes[23] = 0x3F; // the first value differs from what the plug-in holds, had it been taken
    c.spoil(spoilt);
    EXPECT_EQ(restoreState(synth, spoilt), c.status) << c.what;
    EXPECT_EQ(valuesOf(synth), before) << c.what;
  }
}

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The panel as the host finds it (the X11 UI lilv lists, its binary and descriptor).
struct Panel {
  explicit Panel(World& world) {
    LilvUIs* uis = lilv_plugin_get_uis(world.plugin);
    LilvNode* x11 = world.node(LV2_UI__X11UI);
    LILV_FOREACH(uis, i, uis) {
      const LilvUI* ui = lilv_uis_get(uis, i);
      if (!lilv_ui_is_a(ui, x11)) continue;
      uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
      char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
      library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
      lilv_free(path);
    }
    lilv_node_free(x11);
    lilv_uis_free(uis);
    if (!library) return;
    auto get = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(::dlsym(library, "lv2ui_descriptor"));
    descriptor = get ? get(0) : nullptr;
    if (descriptor) idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
  }
  ~Panel() {
    if (library) ::dlclose(library);
  }
  std::string uri;
  void* library = nullptr;
  const LV2UI_Descriptor* descriptor = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
};

// What the panel told the host: its size and the ports it wrote.
struct PanelHost {
  static int resize(LV2UI_Feature_Handle h, int width, int height) {
    static_cast<PanelHost*>(h)->size = {width, height};
    return 0;
  }
  static void write(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* value) {
    if (size == sizeof(float) && protocol == 0) static_cast<PanelHost*>(c)->writes[port] = *static_cast<const float*>(value);
  }
  std::pair<int, int> size{0, 0};
  std::map<uint32_t, float> writes;
};

// Opened in the host's window and closed a hundred times, driven by the host's idle calls: no
// window, connection or memory is left behind (the AddressSanitizer build checks for leaks). The
// values the plug-in takes reach the host as port writes.
TEST_F(Lv2Plugin, ThePanelOpensInTheHostsWindowAndClosesCleanlyAHundredTimes) {
  HostWindow host;
  ASSERT_TRUE(host.valid()) << "no Xvfb server could be started";
  Instance synth(world);
  ASSERT_TRUE(synth.valid());
  Panel panel(world);
  ASSERT_NE(panel.descriptor, nullptr) << "lilv lists an X11 UI with its descriptor";
  EXPECT_EQ(panel.uri, panel.descriptor->URI);
  ASSERT_NE(panel.idle, nullptr) << "the panel offers the idle interface";

  PanelHost told;
  LV2UI_Resize resize{&told, PanelHost::resize};
  LV2_Feature parent{LV2_UI__parent, host.parent()};
  LV2_Feature instance{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(synth.instance)};
  LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
  LV2_Feature resizeFeature{LV2_UI__resize, &resize};
  const LV2_Feature* features[] = {&parent, &instance, &idleFeature, &resizeFeature, nullptr};
  const LV2_Feature* withoutParent[] = {&instance, &idleFeature, nullptr};
  const LV2UI_Descriptor& ui = *panel.descriptor;
  auto open = [&](const LV2_Feature* const* offered, LV2UI_Widget* widget) {
    return ui.instantiate(&ui, kPluginUri, OSTREL_LV2_PATH "/Ostrel.lv2/", PanelHost::write, &told, widget, offered);
  };

  LV2UI_Widget none = nullptr;
  EXPECT_EQ(open(withoutParent, &none), nullptr) << "the panel lives in the host's window";
  const int descriptors = openDescriptors();
  const uint32_t pulseWidthPort = synth.portOf.at("oscillator_1_pulsewidth");
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = open(features, &widget);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(widget, nullptr);
    EXPECT_EQ(host.children(), 1);
    if (round == 0) {
      EXPECT_EQ(told.size, std::make_pair(800, 509)) << "the host was told the panel's size";
      LV2UI_Widget second = nullptr;
      EXPECT_EQ(open(features, &second), nullptr) << "one panel at a time";
    }
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(panel.idle->idle(handle), 0);
    if (round == 1) {
      // A value the plug-in takes (here from a restored state) reaches the host's port.
      StoredChunk chunk = saveState(synth);
      auto state = pluginstate::decode(chunk.bytes, kPluginCode, param::kCount);
      ASSERT_TRUE(state);
      state->values[0] = 23.5; // "Oscillator 1 Pulsewidth"
      chunk.bytes = pluginstate::encode(kPluginCode, *state);
      ASSERT_EQ(restoreState(synth, chunk), LV2_STATE_SUCCESS);
      told.writes.clear();
      panel.idle->idle(handle);
      EXPECT_EQ(told.writes, (std::map<uint32_t, float>{{pulseWidthPort, 23.5f}}));
    }
    ui.cleanup(handle);
    EXPECT_EQ(host.children(), 0);
  }
  EXPECT_EQ(openDescriptors(), descriptors) << "every display connection was closed";
}

// The factory bank's programs are the bundle's presets, in list order; loading one through lilv
// selects that program, as a host's program selection does: its sound, name and place in the list.
TEST_F(Lv2Plugin, ThePresetsAreTheFactoryProgramsAndLoadingOneSelectsIt) {
  std::span<const uint8_t> bank = factoryBankBytes();
  auto programs = bankfile::decodeBank(bank.data(), bank.size(), kPluginCode, param::kCount);
  ASSERT_TRUE(programs);
  std::vector<std::string> names;
  for (const Preset& program : *programs) names.push_back(program.name);

  LilvNode* presetClass = world.node(LV2_PRESETS__Preset);
  LilvNode* label = world.node(LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(world.plugin, presetClass);
  std::map<std::string, std::string> labelOf; // by URI, which numbers them in list order
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    lilv_world_load_resource(world.world, preset);
    LilvNodes* labels = lilv_world_find_nodes(world.world, preset, label, nullptr);
    labelOf[lilv_node_as_uri(preset)] = labels ? lilv_node_as_string(lilv_nodes_get_first(labels)) : "";
    lilv_nodes_free(labels);
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  std::vector<std::string> listed, uris;
  for (const auto& [uri, name] : labelOf) {
    uris.push_back(uri);
    listed.push_back(name);
  }
  ASSERT_EQ(listed, names);

  Instance synth(world);
  ASSERT_TRUE(synth.valid());
  const std::vector<double> before = valuesOf(synth);
  const size_t k = 5;
  LilvNode* uri = world.node(uris[k].c_str());
  LilvState* preset = lilv_state_new_from_world(world.world, world.urids.map(), uri);
  lilv_node_free(uri);
  ASSERT_NE(preset, nullptr);
  lilv_state_restore(preset, synth.instance, nullptr, nullptr, 0, nullptr);
  lilv_state_free(preset);
  auto selected = pluginstate::decode(saveState(synth).bytes, kPluginCode, param::kCount);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->name, names[k]);
  EXPECT_EQ(selected->program, static_cast<int>(k));
  EXPECT_NE(selected->values, before) << "the program's sound";

  // A preset naming a program the list no longer holds changes nothing.
  StoredChunk gone{{}, world.urids.id("https://www.quentra.com/plugins/ostrel#program"), world.urids.id(LV2_ATOM__String), 0};
  const std::string name = "No Such Program";
  gone.bytes.assign(name.begin(), name.end());
  gone.bytes.push_back(0);
  EXPECT_EQ(restoreState(synth, gone), LV2_STATE_ERR_UNKNOWN);
  EXPECT_EQ(valuesOf(synth), selected->values);
}

} // namespace
