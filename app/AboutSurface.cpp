/*
 * Builds the About box's surface: the constructor composes the text from the plug-in info and the
 * build date, then attaches a background, a multi-line label and an OK button. The button's press
 * only sets finished_, which the owner reads through finished().
 */
#include "app/AboutSurface.h"

#include "app/DialogControls.h"
#include "kit/IPlugBase.h"

#include <memory>

// Major comes from the upper 16 bits, minor and patch from one byte each: 0x020A05 gives "2.10.5".
std::string versionText(int version) {
  return std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

AboutSurface::AboutSurface(const IPlugInfo& info) : graphics_(plug_, kWidth, kHeight) {
  text_ = std::string(info.name) + "\nVersion " + versionText(info.version) + "\n" + info.maker + "\nBuilt " +
          __DATE__;
  graphics_.attachPanelBackground(dialog::kFace);
  graphics_.attachControl(std::make_unique<ITextLabel>(plug_, IRECT(20, 16, kWidth - 20, 100), text_));
  graphics_.attachControl(std::make_unique<IPushButton>(plug_, okButton(), "OK", [this] { finished_ = true; }));
}

IRECT AboutSurface::okButton() const { return {kWidth - 100, kHeight - 40, kWidth - 18, kHeight - 14}; }
