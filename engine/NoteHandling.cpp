// Notes: the mono note stack with last-note priority and glide, the three poly voices with
// allocation in turn and stealing, and the release of everything.
#include "engine/ControlEngine.h"

#include <algorithm>

void ControlEngine::handleNoteMessage(const IMidiMsg& msg) {
  const bool on = msg.kind() == IMidiMsg::kNoteOn && msg.data2 != 0;
  const bool off = msg.kind() == IMidiMsg::kNoteOff || (msg.kind() == IMidiMsg::kNoteOn && msg.data2 == 0);
  if (on) noteMode == 1 ? noteOnPoly(msg) : noteOnMono(msg);
  else if (off) noteMode == 1 ? noteOffPoly(msg) : noteOffMono(msg);
  // Live Mode plays the note in the frames not yet sent: the wave tables it queued go just before
  // the first of them. (A queued note's frame is marked where the block renders it.)
  if (liveMode && !rendering_ && ring_ && ring_->frameCount() > 0) ring_->setFrameCarriesTables(firstUnsentSlot());
}

// What every note-on shares: "MIDI On", LFO retrigger, the general and filter envelopes' attack and
// the master envelope's attack at the note's place in the block.
void ControlEngine::startNote(const IMidiMsg& msg) {
  noteHeld = true;
  if (host_) host_->midiOnChanged(true);
  for (auto& lfo : lfos)
    if (lfo.noteRetrigger == 1) lfo.retrigger();
  for (auto& env : envelopes) env.setStage(EnvelopeGenerator::kAttack);
  filterEnvelope.setStage(EnvelopeGenerator::kAttack);
  master.trigger = {MasterTrigger::kAttack, msg.offset};
}

void ControlEngine::noteOnMono(const IMidiMsg& msg) {
  const int note = msg.data1 & 0x7F;
  const uint8_t velocity = uint8_t(msg.data2 & 0x7F);
  voices[0].held = velocity;
  history[historyPos] = {velocity, uint8_t(note)};
  const bool legato = history[(historyPos + kNoteHistory - 1) % kNoteHistory].velocity != 0;
  for (int i = 0; i < 3; ++i) {
    voices[i].pitch = note - 69;
    if (glide.mode != Glide::kOff) glide.start(i, note, legato);
  }
  startNote(msg);
  if (liveMode) rerenderQueuedFrames();
  if (host_)
    for (int i = 0; i < 3; ++i)
      if (playsWaveTable(i)) host_->waveTableNote(i, oscillatorNote(i));
  midiMatrix.postEvent(MidiMatrix::kVelocity, 0, velocity / 127.0);
  historyPos = (historyPos + 1) % kNoteHistory;
}

void ControlEngine::noteOffMono(const IMidiMsg& msg) {
  const int note = msg.data1 & 0x7F;
  const int newest = (historyPos + kNoteHistory - 1) % kNoteHistory;
  if (history[newest].velocity != 0 && history[newest].note == note) {
    history[newest].velocity = 0;
    for (int back = 1; back < kNoteHistory; ++back) {
      const int e = (newest - back + kNoteHistory) % kNoteHistory;
      if (history[e].velocity == 0) continue;
      // The newest note still held sounds again, gliding there without a new attack.
      historyPos = (e + 1) % kNoteHistory;
      const int held = history[e].note;
      for (int i = 0; i < 3; ++i) {
        voices[i].pitch = held - 69;
        glide.start(i, held, true);
      }
      midiMatrix.postEvent(MidiMatrix::kVelocity, 0, history[e].velocity / 127.0);
      if (host_)
        for (int i = 0; i < 3; ++i)
          if (playsWaveTable(i)) host_->waveTableNote(i, oscillatorNote(i));
      return;
    }
    releaseAll(&msg);
    noteHeld = false;
    if (host_) host_->midiOnChanged(false);
    return;
  }
  for (int back = 0; back < kNoteHistory; ++back) {
    const int e = (newest - back + kNoteHistory) % kNoteHistory;
    if (history[e].velocity != 0 && history[e].note == note) {
      history[e].velocity = 0;
      return;
    }
  }
}

void ControlEngine::noteOnPoly(const IMidiMsg& msg) {
  const int note = msg.data1 & 0x7F;
  const uint8_t velocity = uint8_t(msg.data2 & 0x7F);
  int voice = (voiceIndex + 1) % 3; // stolen when all three are held
  for (int step = 1; step <= 3; ++step) {
    const int candidate = (voiceIndex + step) % 3;
    if (voices[candidate].held == 0) {
      voice = candidate;
      break;
    }
  }
  voiceIndex = uint8_t(voice);
  voices[voice].held = velocity;
  voices[voice].pitch = note - 69;
  history[historyPos] = {velocity, uint8_t(note)};
  startNote(msg);
  voiceEnvelopes[voice].setStage(EnvelopeGenerator::kAttack);
  if (liveMode) rerenderQueuedFrames();
  if (host_ && playsWaveTable(0)) host_->waveTableNote(voice, oscillatorNote(voice));
  midiMatrix.postEvent(MidiMatrix::kVelocity, 0, velocity / 127.0);
  historyPos = (historyPos + 1) % kNoteHistory;
}

void ControlEngine::noteOffPoly(const IMidiMsg& msg) {
  const double pitchOfNote = (msg.data1 & 0x7F) - 69;
  for (int i = 0; i < 3; ++i) {
    if (voices[i].held != 0 && voices[i].pitch == pitchOfNote) {
      voices[i].held = 0;
      voiceEnvelopes[i].noteOff();
      break;
    }
  }
  const bool anyHeld = std::any_of(voices.begin(), voices.end(), [](const Voice& v) { return v.held != 0; });
  if (!anyHeld) {
    releaseAll(&msg);
    noteHeld = false;
    if (host_) host_->midiOnChanged(false);
  }
}

void ControlEngine::releaseAll(const IMidiMsg* msg) {
  for (auto& env : envelopes) env.noteOff();
  filterEnvelope.noteOff();
  master.trigger = {MasterTrigger::kRelease, msg ? msg->offset : 0};
  // At the note-off's own place: the row being rendered now, and its sample of the block's audio.
  if (msg) midiMatrix.postEvent(MidiMatrix::kVelocity, 0, eventHardwareSample(msg->offset, hostRate_), 0.0);
  if (noteMode == 1) {
    for (int i = 0; i < 3; ++i) {
      voices[i].held = 0;
      voiceEnvelopes[i].noteOff();
    }
  }
  voices[0].held = 0;
  historyPos = 0;
  if (liveMode) rerenderQueuedFrames();
}

void ControlEngine::panic() {
  noteHeld = false;
  for (auto& v : voices) v.pitch = 0.0;
  history.fill({});
  releaseAll(nullptr);
}

void ControlEngine::setNoteMode(int mode) {
  mode = mode == 1 ? 1 : 0;
  if (mode == noteMode) return;
  releaseAll(nullptr);
  for (int i = 0; i < 3; ++i) {
    voices[i].held = 0;
    voiceEnvelopes[i].noteOff();
  }
  for (auto& entry : history) entry.velocity = 0;
  if (noteHeld) {
    noteHeld = false;
    if (host_) host_->midiOnChanged(false);
  }
  noteMode = mode;
  // Poly voices all play oscillator 1's basic shape (wave tables are the plug-in's to copy).
  if (mode == 1 && !playsWaveTable(0)) osc[1].waveform = osc[2].waveform = osc[0].waveform;
}
