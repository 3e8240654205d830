// A host's URID map and unmap: each URI its own number from 1, the same for the map's life.
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host {

class UridMap {
public:
  UridMap() {
    map_.handle = this;
    // Captureless lambdas convert to the C function pointers LV2 expects, and the handle carries
    // this. The mutex member makes the class neither copyable nor movable, so this stays valid for
    // the map's whole life.
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->id(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*>(h)->uri(urid); };
  }
  LV2_URID id(const char* uri) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The candidate number is taken before the insert. A first URI gets 1 and a second gets 2.
    // Mapping the first again inserts nothing and returns 1.
    auto [at, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
    // std::map nodes never move on insert, so a pointer to the key stays valid; uris_[n - 1] holds
    // the URI of number n.
    if (added) uris_.push_back(&at->first);
    return at->second;
  }
  const char* uri(LV2_URID urid) {
    std::lock_guard<std::mutex> lock(mutex_);
    // 0 and any number not yet handed out unmap to nullptr.
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1]->c_str() : nullptr;
  }
  LV2_URID_Map* map() { return &map_; }
  LV2_URID_Unmap* unmap() { return &unmap_; }

private:
  std::mutex mutex_;
  std::map<std::string, LV2_URID> ids_;
  std::vector<const std::string*> uris_;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
};

} // namespace lv2host
