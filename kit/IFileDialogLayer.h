// An open or save file dialog drawn over the panel: the directory's path, its sub-folders and
// the files with the request's extension (sorted, scrollable, ".." to go up), a file-name field
// and the "Open" or "Save" and "Cancel" buttons. A double click enters a folder or takes a file;
// a typed folder name is entered; the extension is added to a typed name that lacks it. Open
// takes only a file that exists; save only a name in an existing folder. A folder that cannot be
// read lists nothing.
#pragma once

#include "kit/IDialogLayer.h"
#include "kit/IDialogRunner.h"
#include "kit/ITextLine.h"

#include <string>
#include <vector>

class IFileDialogLayer : public IDialogLayer {
public:
  static constexpr int kRowHeight = 18;
  static constexpr int kCaptionHeight = 24;
  static constexpr int kMargin = 12;
  static constexpr int kFieldHeight = 24;
  static constexpr int kButtonWidth = 80;
  static constexpr int kWheelRows = 3;

  struct Entry {
    std::string name;
    bool folder = false;
  };

  // request gives the start directory (the user's home folder when it does not exist here), the
  // initial file name and the extension; an accepted choice updates it.
  IFileDialogLayer(IGraphics& graphics, IFileDialogRequest& request);

  // The chosen path; empty while open and when cancelled.
  const std::string& result() const { return result_; }
  const std::string& directory() const { return directory_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const ITextLine& fileName() const { return name_; }
  int selected() const { return selected_; }
  int firstVisible() const { return first_; }
  // The last accept was refused (no such file to open, no such folder to save in).
  bool refused() const { return refused_; }
  // Where an entry's row is drawn now; empty when scrolled out of view.
  IRECT rowRect(int index) const;
  IRECT listRect() const;
  IRECT fieldRect() const;
  IRECT acceptRect() const;
  IRECT cancelRect() const;
  int visibleRows() const;

  // The user's actions, as the mouse and keys perform them.
  void enter(const std::string& directory);
  void accept();

  IRECT rect() const override { return rect_; }
  void draw(IGraphics& graphics) override;
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseDblClick(int x, int y, const IMouseMod& mod) override;
  void onMouseDrag(int x, int y, const IMouseMod& mod) override;
  void onMouseWheel(int x, int y, const IMouseMod& mod, int d) override;
  void onKeyDown(const IKeyPress& key) override;

private:
  void load();
  void select(int index);
  void scrollTo(int first);
  int rowAt(int x, int y) const;
  bool matchesExtension(const std::string& name) const;

  IGraphics& graphics_;
  IFileDialogRequest& request_;
  IRECT rect_;
  std::string directory_;
  std::vector<Entry> entries_;
  ITextLine name_;
  double nameScroll_ = 0.0;
  bool fieldFocused_ = true;
  bool fieldDragging_ = false;
  std::size_t fieldAnchor_ = 0;
  int selected_ = -1;
  int first_ = 0;
  int pressedButton_ = 0; // 1 accept, 2 cancel
  bool refused_ = false;
  std::string result_;
};

// The folder a file dialog starts in: directory when it is one here, else the user's home folder
// (else the root).
std::string fileDialogStartDirectory(const std::string& directory);
