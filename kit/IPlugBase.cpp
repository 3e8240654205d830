/*
 * Keeps the parameter table and sends every parameter write to onParamChange under the
 * per-instance recursive lock. A restore gives stored values and notifies again while
 * notifications keep disturbing them, and program selections asked for on other threads wait in an
 * atomic for the next idle call.
 */
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>

IPlugBase::IPlugBase(const IPlugInfo& info) : info_(info), params_(info.paramCount), latency_(info.latency) {}

IPlugBase::~IPlugBase() = default;

void IPlugBase::setLatency(int samples) {
  latency_ = samples;
  host_->latencyChanged(samples);
}

void IPlugBase::notifyParamChange(int index) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  onParamChange(index);
}

void IPlugBase::setParameterFromGUI(int index, double normalized) {
  IParam* param = getParam(index);
  if (!param) return;
  param->setNormalized(normalized);
  // Reports the normalised value read back from the parameter after it took the input, not the raw
  // input.
  informHostOfParamChange(index, param->getNormalized());
  notifyParamChange(index);
}

void IPlugBase::setParameterDirect(int index, double value) {
  IParam* param = getParam(index);
  if (!param) return;
  param->set(value);
  notifyParamChange(index);
}

void IPlugBase::setParameterFromHost(int index, double normalized) {
  IParam* param = getParam(index);
  if (!param) return;
  param->setNormalized(std::clamp(normalized, 0.0, 1.0));
  notifyParamChange(index);
}

void IPlugBase::setProgramName(const std::string& name) {
  programName_ = name;
  programInitialized_ = true;
}

void IPlugBase::makeDefaultPreset(const char* name) {
  // Only the first fill counts: after setProgramName or an earlier call this does nothing.
  if (programInitialized_) return;
  programName_ = name;
  programInitialized_ = true;
}

std::vector<double> IPlugBase::normalizedState() const {
  std::vector<double> state(params_.size());
  for (size_t i = 0; i < params_.size(); ++i) state[i] = params_[i].getNormalized();
  return state;
}

namespace {
// What a restore gave a parameter, to tell whether a later notification changed it.
struct Given {
  double value;
  IParam::Kind kind;
  double minimum, maximum;
  bool operator==(const Given&) const = default;
};

Given given(const IParam& p) { return {p.value(), p.kind(), p.minimum(), p.maximum()}; }
} // namespace

void IPlugBase::restoreParameters(std::span<const double> values, ValueForm form, std::span<const int> kept) {
  constexpr int kRounds = 4;
  const int count = std::min(static_cast<int>(values.size()), paramCount());
  // Starts true for every restored index; indexes in kept outside 0..count-1 are ignored.
  std::vector<bool> restored(size_t(count), true);
  for (int index : kept)
    if (index >= 0 && index < count) restored[size_t(index)] = false;
  std::vector<Given> gave(static_cast<size_t>(count));
  auto give = [&](int i) {
    IParam& p = params_[size_t(i)];
    const double stored = values[size_t(i)];
    if (form == ValueForm::normalized)
      p.setNormalized(std::isnan(stored) ? 0.0 : std::clamp(stored, 0.0, 1.0));
    else
      p.set(std::clamp(std::isfinite(stored) ? stored : p.defaultValue(), p.minimum(), p.maximum()));
    // Records kind and range as well as value, so a re-declaration counts as a change even when
    // the value stays equal.
    gave[size_t(i)] = given(p);
  };

  std::vector<int> pending;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int i = 0; i < count; ++i)
      if (restored[size_t(i)]) {
        give(i);
        pending.push_back(i);
      }
  }
  // At most kRounds rounds of notifications; the fourth returns without checking. Each iteration's
  // lock ends before the next round's notifications, which take it themselves.
  for (int round = 1;; ++round) {
    for (int i : pending) notifyParamChange(i);
    if (round == kRounds) return;
    pending.clear();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int i = 0; i < count; ++i)
      if (restored[size_t(i)] && !(given(params_[size_t(i)]) == gave[size_t(i)])) pending.push_back(i);
    if (pending.empty()) return;
    for (int i : pending) give(i);
  }
}

void IPlugBase::onIdle() {
  // Takes and clears the request at once; of several requests before an idle call only the latest
  // is carried out.
  int k = requestedProgram_.exchange(-1, std::memory_order_acq_rel);
  if (k >= 0) selectProgram(k);
}
