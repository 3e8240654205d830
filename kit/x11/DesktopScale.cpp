/*
 * Works out the drawing scale the desktop asks for from the X resource text and from GDK_SCALE.
 * Each line starting with "Xft.dpi:" is trimmed and parsed, and a valid dpi takes precedence over
 * GDK_SCALE.
 */
#include "kit/x11/DesktopScale.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
// A positive finite number taking the whole of text (spaces around it allowed), else 0.
double positiveNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  // strtod needs a terminated string, so the view is copied, but only after this length check.
  if (text.empty() || text.size() > 32) return 0.0;
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  // end must reach the end of the copy, so "96x" or "1.5 2" give 0.
  return end == copy.c_str() + copy.size() && std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// The value of the last "Xft.dpi:" line of the resource database text.
double xftDpi(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi:";
  double dpi = 0.0;
  while (!resources.empty()) {
    std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    if (line.substr(0, kName.size()) == kName) {
      // A later valid line replaces an earlier value, while an invalid line keeps it. The name
      // must begin the line, with no spaces before it.
      if (double value = positiveNumber(line.substr(kName.size()))) dpi = value;
    }
    if (end == std::string_view::npos) break;
    resources.remove_prefix(end + 1);
  }
  return dpi;
}
} // namespace

double scaleFromDesktop(const char* resources, const char* gdkScale) {
  if (resources)
    if (double dpi = xftDpi(resources)) return dpi / 96.0;
  if (gdkScale)
    if (double scale = positiveNumber(gdkScale)) return scale;
  return 1.0;
}

double desktopScale(Display* display) {
  // Without a display, only GDK_SCALE is consulted.
  return scaleFromDesktop(display ? XResourceManagerString(display) : nullptr, std::getenv("GDK_SCALE"));
}
