// A popup menu's model: its items (text and flags, separators between them) and the item the
// user chose when it last closed (-1 when it was dismissed or never shown).
#pragma once

#include <string>
#include <vector>

class IPopupMenu {
public:
  enum Flags { kNoFlags = 0, kDisabled = 1, kChecked = 2, kSeparator = 4 };
  struct Item {
    std::string text;
    int flags = kNoFlags;
  };

  void addItem(std::string text, int flags = kNoFlags) { items_.push_back({std::move(text), flags}); }
  void addSeparator() { items_.push_back({"", kSeparator}); }
  void clear() {
    items_.clear();
    chosen_ = -1;
  }

  int numItems() const { return static_cast<int>(items_.size()); }
  const Item& item(int index) const { return items_.at(index); }
  bool isSeparator(int index) const { return items_.at(index).flags & kSeparator; }
  // Separators and disabled items cannot be chosen.
  bool isChoosable(int index) const {
    return index >= 0 && index < numItems() && !(items_[index].flags & (kSeparator | kDisabled));
  }
  void checkItem(int index, bool checked) {
    Item& item = items_.at(index);
    item.flags = checked ? item.flags | kChecked : item.flags & ~kChecked;
  }
  bool isItemChecked(int index) const { return items_.at(index).flags & kChecked; }

  int chosenItemIndex() const { return chosen_; }
  void setChosenItemIndex(int index) { chosen_ = isChoosable(index) ? index : -1; }

private:
  std::vector<Item> items_;
  int chosen_ = -1;
};
