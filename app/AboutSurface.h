// The About box as a kit surface: the program's name, version, maker and build date, and "OK".
#pragma once

#include "app/ShellPlug.h"
#include "kit/IGraphics.h"

#include <string>

struct IPlugInfo;

class AboutSurface {
public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 150;

  explicit AboutSurface(const IPlugInfo& info);

  IGraphics& graphics() { return graphics_; }
  const std::string& text() const { return text_; }
  bool finished() const { return finished_; }
  IRECT okButton() const;

private:
  ShellPlug plug_;
  IGraphics graphics_;
  std::string text_;
  bool finished_ = false;
};

// "1.0.0" for the kit's version number 0x10000 (major, minor and patch level in its bytes).
std::string versionText(int version);
