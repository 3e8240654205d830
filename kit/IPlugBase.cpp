#include "kit/IPlugBase.h"

#include <algorithm>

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
  if (programInitialized_) return;
  programName_ = name;
  programInitialized_ = true;
}

std::vector<double> IPlugBase::normalizedState() const {
  std::vector<double> state(params_.size());
  for (size_t i = 0; i < params_.size(); ++i) state[i] = params_[i].getNormalized();
  return state;
}

void IPlugBase::restoreNormalizedState(const std::vector<double>& normalized) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  size_t count = std::min(normalized.size(), params_.size());
  for (size_t i = 0; i < count; ++i) params_[i].setNormalized(std::clamp(normalized[i], 0.0, 1.0));
  for (size_t i = 0; i < count; ++i) onParamChange(static_cast<int>(i));
}

void IPlugBase::onIdle() {
  int k = requestedProgram_.exchange(-1, std::memory_order_acq_rel);
  if (k >= 0) selectProgram(k);
}
