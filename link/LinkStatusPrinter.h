// Prints the link's status as a console line each time it changes, and only then.
#pragma once

#include "link/LinkStatus.h"

#include <cstdio>

class LinkStatusPrinter {
public:
  explicit LinkStatusPrinter(std::FILE* out = stdout) : out_(out) {}

  // True when the status changed and was printed.
  bool update(LinkStatus status) {
    if (status == printed_) return false;
    printed_ = status;
    std::fprintf(out_, "USB: %s\n", linkStatusText(status).line);
    std::fflush(out_);
    return true;
  }

private:
  std::FILE* out_;
  LinkStatus printed_ = LinkStatus::Off;  // nothing to say until the link is switched on
};
