// Why "Tune" is red, in a word above the tuning button: "needs USB" while the link does not stream
// (a run measures nothing then), "not tuned" while it does. Nothing while a valid tuning is held or
// a run is in progress. It redraws when the word changes.
#pragma once

#include "kit/IControl.h"

class EditorAccess;

class ITuneStatus : public IControl {
public:
  ITuneStatus(IPlugBase& plug, EditorAccess& access, IRECT word);

  void draw(IGraphics& graphics) override;
  bool isDirty() const override;
  // Takes no mouse events: the button below it does.
  bool isHit(int x, int y) const override { return false; }

  const char* word() const;

private:
  EditorAccess& access_;
  const char* shown_ = "";
};
