// Test helper for headless Ardour 7 sessions (ardour7-lua on its Dummy backend): the program, the
// private folders it runs with, what its script printed and the takes it recorded.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ardour {

inline constexpr const char* kLua = "/usr/bin/ardour7-lua";

// Home, configuration, cache and data folders of the host's own under `home`.
inline std::map<std::string, std::string> privateFolders(const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  return {{"HOME", home.string()},
          {"XDG_CONFIG_HOME", (home / ".config").string()},
          {"XDG_CACHE_HOME", (home / ".cache").string()},
          {"XDG_DATA_HOME", (home / ".local/share").string()}};
}

// The Lua of a session that plays the instrument of plug-in type `type` ("VST3", "LV2") on a MIDI
// track and records its output on an audio track: the session created at `session` on the Dummy
// backend at 48 kHz, the plug-in found by name ("Ostrel"), `insert` its insert, send(status, key,
// velocity) a MIDI message to it, the transport rolling and recording; then `body`; then the
// transport stopped, the session saved and closed, and "DONE" printed.
inline std::string instrumentSessionScript(const std::filesystem::path& session, const std::string& type,
                                           const std::string& body) {
  return "SESSION = \"" + session.string() + "\"\nTYPE = ARDOUR.PluginType." + type + R"lua(
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
assert(create_session(SESSION, "take", 48000), "the session cannot be created")

local info
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == TYPE and p.name == "Ostrel" then info = p end
end
assert(info, "the host does not know the plug-in")
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local stereo = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
local synth = Session:new_midi_track(midi, stereo, true, info, nil, nil, 1, "Ostrel",
                                     ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
local insert = synth:nth_plugin(0):to_insert()

local take = Session:new_audio_track(2, 2, nil, 1, "Take", ARDOUR.PresentationInfo.max_order,
                                     ARDOUR.TrackMode.Normal, true):front()
take:input():disconnect_all(nil)
for c = 0, 1 do take:input():audio(c):connect(synth:output():audio(c):name()) end
take:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)

function send(status, key, velocity)
  local parser = ARDOUR.RawMidiParser()
  for _, byte in ipairs({status, key, velocity}) do
    if parser:process_byte(byte) then
      insert:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(), parser:midi_buffer())
    end
  end
end

Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
)lua" + body + R"lua(
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
Session:save_state("", false, false, false, false, false)
close_session()
print("DONE")
)lua";
}

// The lines of a log that begin with `prefix`, without it.
inline std::vector<std::string> lines(const std::filesystem::path& file, const std::string& prefix) {
  std::ifstream in(file);
  std::vector<std::string> found;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  return found;
}

// The left channel of the session's recorded take (the file Ardour names "...%L.wav").
inline std::vector<double> leftChannelOfTake(const std::filesystem::path& session) {
  std::filesystem::path take;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(session))
    if (entry.path().extension() == ".wav" && entry.path().filename().string().find("%L") != std::string::npos)
      take = entry.path();
  SF_INFO info{};
  SNDFILE* file = take.empty() ? nullptr : sf_open(take.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<double> frames(size_t(info.frames) * info.channels);
  sf_readf_double(file, frames.data(), info.frames);
  sf_close(file);
  std::vector<double> left(size_t(info.frames));
  for (size_t i = 0; i < left.size(); ++i) left[i] = frames[i * info.channels];
  return left;
}

} // namespace ardour
