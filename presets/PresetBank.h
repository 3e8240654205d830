// The plug-in's list of named presets: up to 1024, each the normalised values of every parameter
// as 32-bit floats, kept in name order (letter case ignored). Commands run on the editor thread
// (loadFactoryBank inside the plug-in constructor); each parameter is applied under the plug-in
// lock on its own, so the audio thread is never held for a whole recall.
#pragma once

#include "presets/BankFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IPlugBase;

class PresetBank {
public:
  static constexpr int kMaxPresets = bankfile::kMaxPrograms;
  static constexpr int kMaxNameLength = 27;
  // A recall applies parameters 0 to 467 and then switches "MIDI On" (469) off; the last entries
  // of the editor state group ("MIDI On", "USB Active", "Tune", "Live Mode") are the plug-in's own
  // state and never come from a preset. Nor does "Record" (158): a take goes on while a
  // performance changes sounds, so recall and "Init" leave it alone.
  static constexpr int kRecalledParams = 468;
  static constexpr int kMidiOnParam = 469;
  static constexpr int kRecordParam = 158;

  explicit PresetBank(IPlugBase& owner);

  int count() const { return int(presets_.size()); }
  int valueCount() const { return valueCount_; }
  int current() const { return current_; }
  const std::string& name(int k) const { return presets_[size_t(k)].name; }
  const std::vector<float>& values(int k) const { return presets_[size_t(k)].values; }
  const std::string& currentName() const { return currentName_; }

  void storeValues(int k);
  void recallPreset(int k);
  void addPreset(std::string_view name);
  void overwritePreset(std::string_view name);
  bool nameExists() const;
  void initPreset();
  void initBank();
  void deletePreset();

  // The program control's requests.
  void previousPreset();
  void nextPreset();
  void choosePreset(int row);
  void renamePreset(std::string_view text);
  // The position and name a saved state had, recalling nothing; a position the list does not have
  // leaves the current one.
  void showAs(int k, std::string_view name);

  // Bank files. saveBank gives false when the path cannot be written. loadBank gives false and
  // leaves the list alone when the bytes are not a bank of this plug-in; loadBankFile also when the
  // file cannot be opened.
  bool saveBank(const std::string& path) const;
  std::vector<uint8_t> bankBytes() const;
  bool loadBank(const uint8_t* bytes, size_t size);
  bool loadBankFile(const std::string& path);

  // "Factory Bank.fxb" from the per-user folder, first written there from the built-in bank when
  // missing (the folder is created); the built-in bank itself when the folder cannot be written;
  // initBank without either.
  void loadFactoryBank(const std::string& userFolder);

private:
  void setNormalizedAndNotify(int index, double normalized);
  void switchMidiOff();

  IPlugBase& owner_;
  int valueCount_;
  int current_ = 0;
  std::vector<Preset> presets_;
  std::string currentName_;
};

// Orders names as the list does: byte by byte with ASCII letters taken as lower case.
int compareIgnoringCase(std::string_view a, std::string_view b);
