// How the surface's modal dialogs reach the user. A window shows each dialog over its panel and
// runs its own events until the user answers; the headless surface answers from a script. Every
// call returns only once the dialog is closed.
#pragma once

#include "kit/IGraphicsTypes.h"

#include <optional>
#include <string>

class IPopupMenu;

enum class EFileAction { open, save };

// What a file dialog starts from. The dialog updates directory and fileName to what the user
// picked, so the next dialog starts there.
struct IFileDialogRequest {
  EFileAction action = EFileAction::open;
  std::string directory;
  std::string fileName;
  std::string extension; // without the dot, e.g. "fxp"
};

class IDialogRunner {
public:
  virtual ~IDialogRunner() = default;
  // Shows the menu below (or, where there is no room, above) rect; returns the chosen index or -1.
  virtual int runPopupMenu(const IPopupMenu& menu, const IRECT& rect) = 0;
  // An editable line over rect holding text; the confirmed text (at most maxLength bytes), or
  // nothing when cancelled.
  virtual std::optional<std::string> runTextEntry(const IText& style, const IRECT& rect, const std::string& text,
                                                  int maxLength) = 0;
  // Yes (true) or No (false); closing the box answers No.
  virtual bool runMessageBox(const std::string& text, const std::string& caption) = 0;
  // The full path chosen, with the extension added when the typed name lacks it; empty when
  // cancelled.
  virtual std::string runFileDialog(IFileDialogRequest& request) = 0;
};

// The path a file dialog answers for name typed or picked in directory: name as typed when it is
// absolute, the extension added when name does not end with it (in any case); request's directory
// and file name become the choice's. Empty (and request unchanged) for an empty name.
std::string completeFileChoice(IFileDialogRequest& request, const std::string& directory, const std::string& name);
