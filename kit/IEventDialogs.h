// A dialog runner for tests that drives the real dialog layers with scripted user events: for
// each dialog that opens, the next queued step receives the headless surface (the layer already
// drawn over the panel) and the layer, and sends clicks, keys and typing. A dialog its step left
// open is dismissed and counted.
#pragma once

#include "kit/IGraphicsHeadless.h"
#include "kit/ILayerDialogRunner.h"

#include <deque>
#include <functional>

class IEventDialogs : public ILayerDialogRunner {
public:
  using Step = std::function<void(IGraphicsHeadless& surface, IDialogLayer& layer)>;

  explicit IEventDialogs(IGraphics& graphics) : ILayerDialogRunner(graphics), surface_(graphics) {}

  // The events for the next dialog that opens, in the order the dialogs open.
  void then(Step step) { steps_.push_back(std::move(step)); }
  int opened() const { return opened_; }
  // Dialogs that were still open after their step (or found none); they were dismissed.
  int leftOpen() const { return leftOpen_; }
  bool allRun() const { return steps_.empty(); }

protected:
  void runLayer(IDialogLayer& layer) override;

private:
  IGraphicsHeadless surface_;
  std::deque<Step> steps_;
  int opened_ = 0;
  int leftOpen_ = 0;
};
