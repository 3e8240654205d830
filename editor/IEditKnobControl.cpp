/*
 * Pointer handling shared by the panel's knob and value box. A press writes this control's
 * parameter index into the shared touched slot and marks the control pressed. Release and leaving
 * clear the hover.
 */
#include "editor/IEditKnobControl.h"

#include "editor/ControlCommon.h"

void IEditKnobControl::onMouseDown(int x, int y, const IMouseMod& mod) {
  pressed_ = true;
  // Only a left press held with alt returns the value to its default. A plain press only marks the
  // control pressed and touched.
  if (mod.A && mod.L) value_ = defaultValue_;
  *touchedParam_ = paramIdx_;
  setDirty(true);
}

void IEditKnobControl::onMouseDblClick(int x, int y, const IMouseMod& mod) {
  if (!mod.L) return;
  // The maximum is asked for as 100 and clamped to 1.
  value_ = mod.A ? 100.0 : 0.0;
  setDirty(true);
}

void IEditKnobControl::onMouseUp(int x, int y, const IMouseMod& mod) {
  pressed_ = false;
  hover_ = false;
  setDirty(false);
}

void IEditKnobControl::onMouseOut() {
  hover_ = false;
  setDirty(false);
}

void IEditKnobControl::updateTouched() { panel::updateTouched(touched_, paramIdx_, *touchedParam_, graphics_); }
