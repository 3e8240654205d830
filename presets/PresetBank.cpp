/*
 * Keeps the plug-in's presets as a list ordered by name and moves values between that list and the
 * owner's parameters. storeValues copies the live parameters into one entry, and recallPreset
 * applies an entry back and tells the host. Add, overwrite, delete and the program-control
 * commands keep current_ and currentName_ in step with the list. Bank bytes go through bankfile's
 * encode and decode. loadFactoryBank chooses between the per-user file, the built-in bytes and a
 * fresh "Init" bank.
 */
#include "presets/PresetBank.h"

#include "kit/IFileBytes.h"
#include "kit/IPlugBase.h"
#include "kit/IProgramChunk.h"
#include "presets/FactoryBank.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {
// Only ASCII A–Z is lowered; every other byte, including UTF-8 bytes, is compared unchanged.
unsigned char lowered(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
} // namespace

// Example: "abc" against "ABD" differs at index 2, where c < d, so the result is -1. "Pad" against
// "pad 2" matches over three bytes, and the shorter name sorts first.
int compareIgnoringCase(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i)
    if (lowered(a[i]) != lowered(b[i])) return lowered(a[i]) < lowered(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

PresetBank::PresetBank(IPlugBase& owner) : owner_(owner), valueCount_(owner.paramCount()) {
  presets_.reserve(kMaxPresets);
}

void PresetBank::setNormalizedAndNotify(int index, double normalized) {
  // The owner's lock covers both setting the value and the notification.
  std::lock_guard<std::recursive_mutex> lock(owner_.mutex());
  // When there is no parameter at that index, nothing is set, but the change notice is still sent.
  if (IParam* param = owner_.getParam(index)) param->setNormalized(normalized);
  owner_.notifyParamChange(index);
}

void PresetBank::switchMidiOff() { setNormalizedAndNotify(kMidiOnParam, 0.0); }

void PresetBank::storeValues(int k) {
  if (k < 0 || k >= count()) return;
  std::lock_guard<std::recursive_mutex> lock(owner_.mutex());
  std::vector<float>& values = presets_[size_t(k)].values;
  // Each live value passes through storedNormalized before it goes into the stored 32-bit floats.
  // The lock is held for the whole copy.
  for (int i = 0; i < valueCount_; ++i) values[size_t(i)] = fxchunk::storedNormalized(owner_.getParam(i)->getNormalized());
}

void PresetBank::recallPreset(int k) {
  if (k < 0 || k >= count()) return;
  const std::vector<float>& stored = presets_[size_t(k)].values;
  // Only parameters below both kRecalledParams and the owner's parameter count are applied; those
  // above keep their live values.
  std::vector<double> values(size_t(std::min(kRecalledParams, valueCount_)));
  for (size_t i = 0; i < values.size(); ++i) values[i] = fxchunk::appliedNormalized(stored[i]);
  // "Record" is handed to restoreParameters as kept, so a take in progress survives a recall.
  const int kept[] = {kRecordParam};
  owner_.restoreParameters(values, IPlugBase::ValueForm::normalized, kept);
  currentName_ = presets_[size_t(k)].name;
  // "MIDI On" is switched off before the host is told of the program change.
  switchMidiOff();
  owner_.host().informHostOfProgramChange();
}

void PresetBank::addPreset(std::string_view name) {
  // When the list is full, the call does nothing and reports nothing.
  if (count() >= kMaxPresets) return;
  std::string cut = fxchunk::limitedName(name);
  // The new entry goes before the first name that sorts after it, so it lands after any name equal
  // in case. Example: with "bass", "Lead", "pad", adding "lead" gives p = 2.
  auto later = std::find_if(presets_.begin(), presets_.end(),
                            [&](const Preset& preset) { return compareIgnoringCase(preset.name, cut) > 0; });
  int p = int(later - presets_.begin());
  // The values start at zero and storeValues fills them straight away.
  presets_.insert(later, Preset{cut, std::vector<float>(size_t(valueCount_))});
  storeValues(p);
  currentName_ = cut;
  current_ = p;
  owner_.host().informHostOfProgramListChange();
}

// The preset of exactly that name is overwritten; failing that, the first whose name differs only
// in letter case. Names that differ in case may stand side by side, so the exact one comes first.
void PresetBank::overwritePreset(std::string_view name) {
  std::string cut = fxchunk::limitedName(name);
  auto exact = std::find_if(presets_.begin(), presets_.end(), [&](const Preset& preset) { return preset.name == cut; });
  auto similar = std::find_if(presets_.begin(), presets_.end(),
                              [&](const Preset& preset) { return compareIgnoringCase(preset.name, cut) == 0; });
  auto target = exact != presets_.end() ? exact : similar;
  if (target == presets_.end()) {
    addPreset(cut);
    return;
  }
  int p = int(target - presets_.begin());
  storeValues(p);
  // Renaming to a name that differs only in case leaves the list's order intact, because the order
  // ignores case.
  target->name = cut;
  currentName_ = cut;
  current_ = p;
  owner_.host().informHostOfProgramListChange();
}

bool PresetBank::nameExists() const {
  // Only an exact, case-sensitive match counts here.
  return std::any_of(presets_.begin(), presets_.end(), [&](const Preset& preset) { return preset.name == currentName_; });
}

void PresetBank::initPreset() {
  for (int i = 0; i < std::min(kRecalledParams, valueCount_); ++i) {
    if (i == kRecordParam) continue;
    // The lock is taken per parameter, so the audio thread is never held for the whole loop.
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex());
    if (IParam* param = owner_.getParam(i)) param->setToDefault();
    owner_.notifyParamChange(i);
  }
  currentName_ = "Init";
  switchMidiOff();
  owner_.host().informHostOfProgramChange();
}

void PresetBank::initBank() {
  presets_.clear();
  current_ = 0;
  // Parameters are reset first, so addPreset stores the defaults into the new "Init" entry, which
  // becomes current_.
  initPreset();
  addPreset("Init");
}

void PresetBank::deletePreset() {
  // The last remaining preset cannot be deleted.
  if (count() <= 1) return;
  presets_.erase(presets_.begin() + current_);
  // Deleting the final row moves the selection to the new last row.
  current_ = std::min(current_, count() - 1);
  owner_.host().informHostOfProgramListChange();
  recallPreset(current_);
}

void PresetBank::previousPreset() {
  // Stepping stops at the first preset and does not wrap around.
  if (current_ <= 0) return;
  --current_;
  recallPreset(current_);
}

void PresetBank::nextPreset() {
  // Stepping stops at the last preset and does not wrap around.
  if (current_ >= count() - 1) return;
  ++current_;
  recallPreset(current_);
}

void PresetBank::choosePreset(int row) {
  if (row < 0 || row >= count()) return;
  current_ = row;
  recallPreset(row);
}

void PresetBank::renamePreset(std::string_view text) {
  // Only the shown name changes; the stored entry keeps its old name until it is overwritten or
  // added.
  currentName_ = fxchunk::limitedName(text);
  owner_.host().informHostOfProgramListChange();
}

void PresetBank::showAs(int k, std::string_view name) {
  if (k >= 0 && k < count()) current_ = k;
  currentName_ = fxchunk::limitedName(name);
}

std::vector<uint8_t> PresetBank::bankBytes() const {
  return bankfile::encodeBank(owner_.info().uniqueId, fxchunk::fileVersion(owner_.info().version), presets_);
}

bool PresetBank::saveBank(const std::string& path) const { return writeFileBytes(path, bankBytes(), true); }

bool PresetBank::loadBank(const uint8_t* bytes, size_t size) {
  // When decoding fails, the list and the selection stay as they were.
  auto presets = bankfile::decodeBank(bytes, size, owner_.info().uniqueId, valueCount_);
  if (!presets) return false;
  // A bank that holds zero programs leaves an empty list; recallPreset(0) then does nothing.
  presets_ = std::move(*presets);
  current_ = 0;
  owner_.host().informHostOfProgramListChange();
  recallPreset(0);
  return true;
}

bool PresetBank::loadBankFile(const std::string& path) {
  // The read is bounded by the size of a full bank of 1024 programs.
  auto bytes = readFileBytes(path, bankfile::largestBankBytes(valueCount_));
  return bytes && loadBank(bytes->data(), bytes->size());
}

void PresetBank::loadFactoryBank(const std::string& userFolder) {
  std::string path = userFolder + "/Factory Bank.fxb";
  std::span<const uint8_t> builtIn = factoryBankBytes();
  std::error_code error;
  // The error_code overloads report failures instead of throwing; a failed create or write falls
  // through to the read below.
  if (!std::filesystem::exists(path, error)) {
    std::filesystem::create_directories(userFolder, error);
    writeFileBytes(path, std::vector<uint8_t>(builtIn.begin(), builtIn.end()), false);
  }
  // A file that opens but is no bank of ours leaves the list empty.
  if (auto bytes = readFileBytes(path, bankfile::largestBankBytes(valueCount_)))
    loadBank(bytes->data(), bytes->size());
  else if (!builtIn.empty())
    loadBank(builtIn.data(), builtIn.size());
  else
    initBank();
}
