// The controls of the program's menu bar and dialogs, drawn by the kit in the look of a desktop
// dialog: static text, group frames, push buttons, a check box, drop-down boxes and menu titles
// that open kit popup menus. None is bound to a parameter; each reports the user's choice through
// a callback, which may not destroy the surface it is called from.
#pragma once

#include "kit/IControl.h"
#include "kit/IDialogStyle.h"
#include "kit/IGraphicsTypes.h"

#include <functional>
#include <string>
#include <vector>

// The kit's dialog colours, with the etched lines, borders and pressed faces of the program's own.
namespace dialog {
constexpr IColor kFace = dialogStyle::kFace;
constexpr IColor kText = dialogStyle::kText;
constexpr IColor kField = dialogStyle::kFieldFace;
constexpr IColor kButton = dialogStyle::kButtonFace;
constexpr IColor kGreyText{255, 160, 160, 160};
constexpr IColor kBorder{255, 122, 122, 122};
constexpr IColor kEtch{255, 220, 220, 220};
constexpr IColor kButtonBorder{255, 173, 173, 173};
// A pressed button and the menu title under the pointer: light blue, unlike the kit's selection.
constexpr IColor kPressedFace{255, 204, 232, 255};
constexpr IColor kPressedBorder{255, 0, 120, 215};

// "Carlito" at the dialogs' size, left aligned, in the colour given.
IText text(IColor color = kText, IText::Align align = IText::Align::near);
} // namespace dialog

// A line of text; several lines when the text holds line breaks.
class ITextLabel : public IControl {
public:
  ITextLabel(IPlugBase& plug, IRECT rect, std::string label, IText::Align align = IText::Align::near);
  void draw(IGraphics& graphics) override;
  bool isHit(int, int) const override { return false; }

private:
  std::string label_;
};

// An etched frame with its title in the top edge.
class IGroupFrame : public IControl {
public:
  IGroupFrame(IPlugBase& plug, IRECT rect, std::string title);
  void draw(IGraphics& graphics) override;
  bool isHit(int, int) const override { return false; }

private:
  std::string title_;
};

// Pressed when the button goes up over it.
class IPushButton : public IControl {
public:
  IPushButton(IPlugBase& plug, IRECT rect, std::string label, std::function<void()> onPress);
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

private:
  std::string label_;
  std::function<void()> onPress_;
  bool down_ = false;
};

class ICheckBox : public IControl {
public:
  ICheckBox(IPlugBase& plug, IRECT rect, std::string label, std::function<void(bool)> onToggle);
  void setChecked(bool checked);
  bool checked() const { return checked_; }
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

private:
  std::string label_;
  std::function<void(bool)> onToggle_;
  bool checked_ = false;
};

// A label and a box showing the selected item; a press opens the items as a popup menu with the
// selected one ticked, and a choice is reported with its index.
class IDropDownBox : public IControl {
public:
  // The label takes labelWidth pixels at the left of rect; the box the rest.
  IDropDownBox(IPlugBase& plug, IRECT rect, std::string label, int labelWidth, std::function<void(int)> onChoose);
  void setItems(std::vector<std::string> items, int selected);
  const std::vector<std::string>& items() const { return items_; }
  int selected() const { return selected_; }
  const IRECT& box() const { return box_; }
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  bool isHit(int x, int y) const override { return box_.contains(x, y); }
  void draw(IGraphics& graphics) override;

private:
  std::string label_;
  IRECT box_;
  std::function<void(int)> onChoose_;
  std::vector<std::string> items_;
  int selected_ = -1;
};

// A title in a menu bar: a press opens its menu below it and reports the chosen item's index.
class IMenuTitle : public IControl {
public:
  IMenuTitle(IPlugBase& plug, IRECT rect, std::string title, std::vector<std::string> items,
             std::function<void(int)> onChoose);
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;

private:
  std::string title_;
  std::vector<std::string> items_;
  std::function<void(int)> onChoose_;
  bool highlighted_ = false;
};
