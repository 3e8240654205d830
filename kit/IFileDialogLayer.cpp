/*
 * Implements a modal file picker layer that lists one directory at a time and turns a selected or
 * typed name into a chosen path. The constructor centres the box on the panel, picks the start
 * folder and calls load, which rebuilds entries_ and resets selection and scrolling. enter changes
 * directory_ and reloads. Mouse and key handlers only move selected_, first_ and the name field,
 * and every confirmation goes through accept, which either enters a folder or checks a file path,
 * stores it in result_ and closes. Every rectangle is derived from rect_, so drawing and hit
 * testing always agree.
 */
#include "kit/IFileDialogLayer.h"

#include "kit/IDialogStyle.h"
#include "kit/IGraphics.h"
#include "kit/IUtf8.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Spacing between the path row, list, field and buttons; the path row and list are also separated
// by half of it.
constexpr int kButtonGap = 8;
// Room left of the name field for its "File name:" label.
constexpr int kLabelWidth = 80;
// Taken from each row's width only while the entries outnumber the visible rows.
constexpr int kScrollBarWidth = 10;

// Trailing slashes are stripped so "/a/b/" and "/a/b" compare equal, which load relies on when it
// tests directory_ against "/"; the size check keeps the root itself as "/".
std::string normalised(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The error_code overload is used, so a missing or unreadable path counts as not a directory
// instead of throwing.
bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// ASCII only: bytes of multi-byte UTF-8 characters pass through unchanged, so non-ASCII names
// order by byte value.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folders and files read alike in any case; equal names fall back to byte order.
bool beforeInList(const std::string& a, const std::string& b) {
  // Two case-blind passes are needed because lexicographical_compare only answers "less", and
  // equality means neither is less.
  auto lowerLess = [](char x, char y) { return lower(x) < lower(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowerLess)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowerLess)) return false;
  // Example: "Readme" and "readme" tie ignoring case, so byte order puts "Readme" first ('R' <
  // 'r'); this keeps the ordering strict and total, as std::sort requires.
  return a < b;
}
} // namespace

// A relative directory is resolved against the working directory; if fs::absolute fails, the given
// text is used as it is. An empty HOME counts as unset.
std::string fileDialogStartDirectory(const std::string& directory) {
  if (!directory.empty() && isDirectory(directory)) {
    std::error_code error;
    fs::path absolute = fs::absolute(directory, error);
    return normalised(error ? fs::path(directory) : absolute);
  }
  const char* home = std::getenv("HOME");
  if (home && *home && isDirectory(home)) return normalised(home);
  return "/";
}

IFileDialogLayer::IFileDialogLayer(IGraphics& graphics, IFileDialogRequest& request)
    : graphics_(graphics), request_(request), name_(request.fileName) {
  // Example: on a 500x300 panel this gives 480x280. On a 250-wide panel, min(600, 230) = 230 is
  // raised by the next line to min(250, 300) = 250, so a narrow panel is filled completely rather
  // than shrinking the box below 300.
  int width = std::min(600, graphics.width() - 20), height = std::min(420, graphics.height() - 20);
  width = std::max(width, std::min(graphics.width(), 300));
  height = std::max(height, std::min(graphics.height(), 200));
  int left = (graphics.width() - width) / 2, top = (graphics.height() - height) / 2;
  rect_ = IRECT(left, top, left + width, top + height);
  // The whole initial name starts selected, so the first typed key replaces it.
  name_.selectAll();
  // Must come before load, which lists directory_.
  directory_ = fileDialogStartDirectory(request.directory);
  load();
}

// Example: with extension "wav", "take.WAV" matches without regard to case, while a file named
// just ".wav" does not, because the name must be longer than the suffix. An empty extension lets
// every file through.
bool IFileDialogLayer::matchesExtension(const std::string& name) const {
  if (request_.extension.empty()) return true;
  std::string suffix = "." + request_.extension;
  if (name.size() <= suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                    [](char a, char b) { return lower(a) == lower(b); });
}

void IFileDialogLayer::load() {
  entries_.clear();
  std::vector<Entry> folders, files;
  std::error_code error;
  // A failure to open or advance the iterator ends the loop silently, so an unreadable folder
  // keeps only what was gathered before the error.
  for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    // Names starting with '.' are hidden, and so are "." and "..", which the list adds itself.
    if (name.empty() || name[0] == '.') continue;
    std::error_code statError;
    // An entry whose type cannot be read is neither a folder nor a regular file and is left out.
    if (it->is_directory(statError))
      folders.push_back({name, true});
    else if (it->is_regular_file(statError) && matchesExtension(name))
      files.push_back({name, false});
  }
  auto byName = [](const Entry& a, const Entry& b) { return beforeInList(a.name, b.name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  // directory_ is always normalised, so only the root matches "/" and it alone lacks "..".
  if (directory_ != "/") entries_.push_back({"..", true});
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
  // Indices into the old list are meaningless after a reload, so selection and scroll are reset.
  selected_ = -1;
  first_ = 0;
  setDirty();
}

void IFileDialogLayer::enter(const std::string& directory) {
  // Relative names, ".." included, are joined to the current folder. Example: ".." from "/a/b"
  // gives "/a/b/..", which normalised becomes "/a".
  fs::path target = fs::path(directory).is_absolute() ? fs::path(directory) : fs::path(directory_) / directory;
  // A missing target leaves the folder, list and refusal flag unchanged.
  if (!isDirectory(target)) return;
  directory_ = normalised(target);
  refused_ = false;
  load();
}

void IFileDialogLayer::accept() {
  refused_ = false;
  setDirty();
  // A selected folder takes priority over whatever is typed.
  if (selected_ >= 0 && entries_[selected_].folder) return enter(entries_[selected_].name);
  const std::string& typed = name_.text();
  if (typed.empty()) return;
  fs::path candidate = fs::path(typed).is_absolute() ? fs::path(typed) : fs::path(directory_) / typed;
  // A typed folder name is entered and the field cleared, so the next Enter does not enter it
  // again.
  if (isDirectory(candidate)) {
    enter(candidate.string());
    name_.setText("");
    return;
  }
  // The completion works on a copy so that request_ changes only when the path is accepted.
  IFileDialogRequest choice = request_;
  std::string path = completeFileChoice(choice, directory_, typed);
  std::error_code error;
  // Open needs an existing regular file. Save needs an existing parent folder and a path that is
  // not itself a folder; an existing file is allowed.
  bool acceptable = request_.action == EFileAction::open ? fs::is_regular_file(path, error)
                                                         : isDirectory(fs::path(path).parent_path()) && !isDirectory(path);
  if (!acceptable) {
    refused_ = true;
    return;
  }
  request_ = choice;
  result_ = path;
  close();
}

IRECT IFileDialogLayer::fieldRect() const {
  // Example: with rect_.B = 400, bottom = 400 - 12 - 24 - 8 = 356, so the field spans 332 to 356,
  // one gap above the button row.
  int bottom = rect_.B - kMargin - kFieldHeight - kButtonGap;
  return IRECT(rect_.L + kMargin + kLabelWidth, bottom - kFieldHeight, rect_.R - kMargin, bottom);
}

IRECT IFileDialogLayer::cancelRect() const {
  // The cancel button sits in the bottom-right corner, inside the margin.
  return IRECT(rect_.R - kMargin - kButtonWidth, rect_.B - kMargin - kFieldHeight, rect_.R - kMargin, rect_.B - kMargin);
}

IRECT IFileDialogLayer::acceptRect() const {
  IRECT cancel = cancelRect();
  // Accept sits left of cancel, separated by one gap, on the same row.
  return IRECT(cancel.L - kButtonGap - kButtonWidth, cancel.T, cancel.L - kButtonGap, cancel.B);
}

IRECT IFileDialogLayer::listRect() const {
  // Example: with rect_.T = 0, top = 24 + 8 + 18 + 4 = 54, below the caption and the path row.
  int top = rect_.T + kCaptionHeight + kButtonGap + kRowHeight + kButtonGap / 2;
  return IRECT(rect_.L + kMargin, top, rect_.R - kMargin, fieldRect().T - kButtonGap);
}

// The 2 removes the list frame's one-pixel border at top and bottom. Example: a 272-high list
// holds 270 / 18 = 15 rows. At least 1, so paging and scrolling always move.
int IFileDialogLayer::visibleRows() const { return std::max((listRect().H() - 2) / kRowHeight, 1); }

IRECT IFileDialogLayer::rowRect(int index) const {
  // An empty rectangle stands for rows that are scrolled out of view or do not exist; draw stops
  // at the first one.
  if (index < first_ || index >= first_ + visibleRows() || index >= static_cast<int>(entries_.size())) return {};
  IRECT list = listRect();
  int top = list.T + 1 + (index - first_) * kRowHeight;
  int right = static_cast<int>(entries_.size()) > visibleRows() ? list.R - 1 - kScrollBarWidth : list.R - 1;
  return IRECT(list.L + 1, top, right, top + kRowHeight);
}

int IFileDialogLayer::rowAt(int x, int y) const {
  for (int i = first_; i < first_ + visibleRows() && i < static_cast<int>(entries_.size()); ++i)
    if (rowRect(i).contains(x, y)) return i;
  return -1;
}

// Example: 40 entries and 15 visible rows give last = 25, so scrollTo(30) stops at 25; the layer
// is repainted only when first_ actually changes.
void IFileDialogLayer::scrollTo(int first) {
  int last = std::max(static_cast<int>(entries_.size()) - visibleRows(), 0);
  first = std::clamp(first, 0, last);
  if (first != first_) setDirty();
  first_ = first;
}

void IFileDialogLayer::select(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  selected_ = index;
  // Picking a folder leaves the typed name alone; picking a file copies its name into the field.
  if (!entries_[index].folder) name_.setText(entries_[index].name);
  // Scrolls just far enough to bring the row into view, at the top or bottom edge.
  if (index < first_) scrollTo(index);
  if (index >= first_ + visibleRows()) scrollTo(index - visibleRows() + 1);
  setDirty();
}

void IFileDialogLayer::onMouseDown(int x, int y, const IMouseMod& mod) {
  // A press in the field places the caret there and anchors a drag selection from it.
  if (fieldRect().contains(x, y)) {
    fieldFocused_ = true;
    name_.placeCaret(dialogStyle::caretAt(graphics_, fieldRect(), dialogStyle::text(), name_, nameScroll_, x));
    fieldAnchor_ = name_.caret();
    fieldDragging_ = true;
    return setDirty();
  }
  if (acceptRect().contains(x, y) || cancelRect().contains(x, y)) {
    // Buttons only record the press here; onMouseUp acts on it.
    pressedButton_ = acceptRect().contains(x, y) ? 1 : 2;
    return setDirty();
  }
  int row = rowAt(x, y);
  if (row >= 0) {
    fieldFocused_ = false;
    select(row);
  }
  IRECT list = listRect();
  // rowRect leaves out the scroll bar column, so a press there never selects a row as well.
  if (list.contains(x, y) && static_cast<int>(entries_.size()) > visibleRows() && x >= list.R - 1 - kScrollBarWidth) {
    // A press on the scroll bar's track pages towards the press.
    int total = static_cast<int>(entries_.size());
    int trackH = list.H() - 2;
    // The thumb spans the visible share of the track. Example: track 270, 40 entries, first 10, 15
    // visible: the thumb runs from 67 to 168 below the track top.
    int thumbT = list.T + 1 + trackH * first_ / total;
    int thumbB = list.T + 1 + trackH * (first_ + visibleRows()) / total;
    if (y < thumbT) scrollTo(first_ - visibleRows());
    if (y >= thumbB) scrollTo(first_ + visibleRows());
  }
}

void IFileDialogLayer::onMouseUp(int x, int y, const IMouseMod&) {
  fieldDragging_ = false;
  int button = pressedButton_;
  pressedButton_ = 0;
  if (!button) return;
  setDirty();
  // A button acts only if the release is over the same button that was pressed, so dragging off it
  // cancels.
  if (button == 1 && acceptRect().contains(x, y)) accept();
  if (button == 2 && cancelRect().contains(x, y)) dismiss();
}

void IFileDialogLayer::onMouseDrag(int x, int, const IMouseMod&) {
  if (!fieldDragging_) return;
  std::size_t to = dialogStyle::caretAt(graphics_, fieldRect(), dialogStyle::text(), name_, nameScroll_, x);
  // The caret goes back to the anchor before extending, so the selection always runs from the
  // press to the pointer.
  name_.placeCaret(fieldAnchor_);
  name_.extendTo(to);
  setDirty();
}

void IFileDialogLayer::onMouseDblClick(int x, int y, const IMouseMod& mod) {
  int row = rowAt(x, y);
  // Off the rows, a double click behaves like a single press, for instance in the field.
  if (row < 0) return onMouseDown(x, y, mod);
  select(row);
  // select has already copied a file's name into the field, so accept takes that file; a folder is
  // entered.
  accept();
}

// Each wheel step moves kWheelRows rows; a positive d scrolls towards the top.
void IFileDialogLayer::onMouseWheel(int x, int y, const IMouseMod&, int d) { scrollTo(first_ - d * kWheelRows); }

void IFileDialogLayer::onKeyDown(const IKeyPress& key) {
  using Key = IKeyPress::Key;
  int count = static_cast<int>(entries_.size());
  switch (key.key) {
  case Key::escape:
    return dismiss();
  case Key::enter:
    return accept();
  case Key::up:
  case Key::down:
  case Key::pageUp:
  case Key::pageDown: {
    if (count == 0) return;
    int step = key.key == Key::up ? -1 : key.key == Key::down ? 1 : key.key == Key::pageUp ? -visibleRows() : visibleRows();
    // With nothing selected, moving down starts before the first row and up after the last.
    // Example: 40 entries and pageUp with 15 rows gives clamp(40 - 15) = 25.
    int from = selected_ >= 0 ? selected_ : (step > 0 ? -1 : count);
    fieldFocused_ = false;
    return select(std::clamp(from + step, 0, count - 1));
  }
  default:
    // Every other key belongs to the name field and gives it focus.
    fieldFocused_ = true;
    if (name_.onKey(key)) {
      // A typed name replaces the list's selection as the thing to accept.
      if (key.key != Key::left && key.key != Key::right && key.key != Key::home && key.key != Key::end) selected_ = -1;
      refused_ = false;
      setDirty();
    }
    return;
  }
}

void IFileDialogLayer::draw(IGraphics& graphics) {
  using namespace dialogStyle;
  drawFrame(graphics, rect_);
  IRECT bar(rect_.L, rect_.T, rect_.R, rect_.T + kCaptionHeight);
  graphics.fillRect(kCaptionFace, bar);
  bool open = request_.action == EFileAction::open;
  std::string title = open ? "Open" : "Save";
  if (!request_.extension.empty()) title += "  (*." + request_.extension + ")";
  graphics.drawText(text(kHighlightText, true), title.c_str(), IRECT(bar.L + kMargin, centredTop(bar), bar.R, bar.B));

  // The path, its start cut away when it is wider than the box.
  IRECT pathRow(rect_.L + kMargin, bar.B + kButtonGap, rect_.R - kMargin, bar.B + kButtonGap + kRowHeight);
  std::string path = utf8::repaired(directory_);
  std::string shown = path;
  // Drops one whole UTF-8 character at a time from the front, prefixing the marker, until the text
  // fits or nothing is left to drop.
  for (std::size_t from = 0; graphics.measureText(text(), shown.c_str()) > pathRow.W() && from < path.size();) {
    from = utf8::next(path, from);
    shown = "\xE2\x80\xA6" + path.substr(from);
  }
  graphics.pushClip(pathRow);
  graphics.drawText(text(), shown.c_str(), IRECT(pathRow.L, centredTop(pathRow), pathRow.R, pathRow.B));
  graphics.popClip();

  IRECT list = listRect();
  drawFrame(graphics, list, kFieldFace);
  graphics.pushClip(IRECT(list.L + 1, list.T + 1, list.R - 1, list.B - 1));
  for (int i = first_; i < static_cast<int>(entries_.size()); ++i) {
    IRECT row = rowRect(i);
    if (row.empty()) break;
    bool lit = i == selected_;
    if (lit) graphics.fillRect(kHighlight, row);
    const Entry& entry = entries_[i];
    // Folders are shown with a trailing slash, except "..".
    std::string label = entry.folder && entry.name != ".." ? entry.name + "/" : entry.name;
    IColor ink = lit ? kHighlightText : kText;
    graphics.drawText(text(ink, entry.folder), label.c_str(), IRECT(row.L + 4, centredTop(row), row.R, row.B));
  }
  int total = static_cast<int>(entries_.size());
  if (total > visibleRows()) {
    int trackH = list.H() - 2;
    IRECT track(list.R - 1 - kScrollBarWidth, list.T + 1, list.R - 1, list.B - 1);
    graphics.fillRect(kButtonFace, track);
    int thumbT = track.T + trackH * first_ / total;
    int thumbB = track.T + trackH * (first_ + visibleRows()) / total;
    // The thumb is at least 6 pixels tall so it stays visible in long lists.
    graphics.fillRect(kFrame, IRECT(track.L + 2, thumbT, track.R - 2, std::max(thumbB, thumbT + 6)));
  }
  graphics.popClip();

  IRECT field = fieldRect();
  graphics.drawText(text(), "File name:", IRECT(rect_.L + kMargin, centredTop(field), field.L, field.B));
  // The field's frame shows the refusal until the folder changes, a name is typed or accept is
  // tried again.
  drawFrame(graphics, field, kFieldFace, refused_ ? kRefused : kFrame);
  // drawTextLine returns the field's updated horizontal scroll, which caretAt uses for mouse hits.
  nameScroll_ = drawTextLine(graphics, field, text(), name_, fieldFocused_, nameScroll_);
  drawButton(graphics, acceptRect(), open ? "Open" : "Save", pressedButton_ == 1);
  drawButton(graphics, cancelRect(), "Cancel", pressedButton_ == 2);
}
