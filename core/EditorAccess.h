// What the panel reaches of its plug-in object besides the parameters: the parts its controls show
// and drive, the link's state, and a place to keep the panel for the object's life.
#pragma once

#include "link/LinkStatus.h"

#include <cstdint>
#include <memory>

class IPlugBase;
class OscillatorWaves;
class PresetBank;
class SharedBlock;
class Tuner;
class WaveOutput;

class EditorAccess {
public:
  // The panel as the plug-in object keeps it: known only as something to destroy with it.
  class Editor {
  public:
    virtual ~Editor() = default;
  };

  virtual IPlugBase& plugin() = 0;
  virtual Tuner& tuner() = 0;
  virtual OscillatorWaves& waves() = 0;
  virtual WaveOutput& recorder() = 0;
  virtual SharedBlock& sharedBlock() = 0;
  virtual PresetBank& presets() = 0;
  // The engine's note mode as it changes (0 mono, 1 poly), for the displays that follow it.
  virtual const int32_t& noteModeSource() const = 0;
  // What the panel shows beside the "USB" switch.
  virtual LinkStatus linkStatus() const = 0;
  virtual void keepEditor(std::unique_ptr<Editor> editor) = 0;

protected:
  ~EditorAccess() = default;
};
