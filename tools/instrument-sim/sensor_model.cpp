/*
 * Models a gas sensor array whose sensors all share one response level between 0 and 1. Advance
 * moves that level, Current scales it by each sensor's sensitivity, and Step turns the result into
 * a noisy sample. Noise draws on one running state, so only equal seeds and equal calls repeat a
 * run.
 */
#include "tools/instrument-sim/sensor_model.h"

#include <algorithm>
#include <cmath>

namespace instrument_sim {

SensorModel::SensorModel(int sensors, std::uint32_t seed, int substance) : state_(seed ? seed : 1) {
  const int shift = 2 * (std::max(substance, 1) - 1);
  for (int i = 0; i < sensors; ++i) {
    baseline_.push_back(10000.0 + 2500.0 * i);
    // The remainder gives seven strengths from 0.08 to 0.44. Substance 2 shifts by 2, taking
    // sensor 0 from 0.08 to 0.20; substance 8 repeats substance 1.
    sensitivity_.push_back(0.08 + 0.06 * ((i * 3 + shift) % 7));
  }
}

std::vector<double> SensorModel::Current() const {
  std::vector<double> v(baseline_.size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = baseline_[i] * (1.0 + sensitivity_[i] * response_);
  return v;
}

double SensorModel::Noise() {
  // Small linear congruential generator, uniform in [-1, 1).
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
}

void SensorModel::Advance(double dtSeconds, bool exposed) {
  const double target = exposed ? 1.0 : 0.0;
  const double tau = target > response_ ? kRiseSeconds : kDecaySeconds;
  // The exponential form makes ten steps of 0.1 s equal one of 1 s; a negative time counts as 0.
  response_ += (target - response_) * (1.0 - std::exp(-std::max(dtSeconds, 0.0) / tau));
}

std::vector<float> SensorModel::Step(double dtSeconds, bool exposed, double chamberFlow, double injectionFlow) {
  Advance(dtSeconds, exposed);

  std::vector<float> out;
  const std::vector<double> now = Current();
  for (std::size_t i = 0; i < now.size(); ++i)
    out.push_back(static_cast<float>(baseline_[i] / (now[i] + 0.0005 * baseline_[i] * Noise())));
  out.push_back(static_cast<float>(35.0 + 0.05 * Noise()));
  out.push_back(static_cast<float>(AnalogReading(chamberFlow)));
  out.push_back(static_cast<float>(AnalogReading(injectionFlow)));
  return out;
}

double SensorModel::AnalogReading(double value) {
  static const double kCounts[] = {819, 1884, 2425, 2793, 3123, 3424, 3621, 3817, 3932, 4014, 4096};
  value = std::clamp(value, 0.0, 1000.0);
  // The cap keeps seg + 1 inside the table: 1000 gives segment 9 with f = 1, so 4096. For 250,
  // segment 2 and f = 0.5 give 2609.
  const int seg = std::min(static_cast<int>(value / 100.0), 9);
  const double f = (value - 100.0 * seg) / 100.0;
  return kCounts[seg] + f * (kCounts[seg + 1] - kCounts[seg]);
}

}  // namespace instrument_sim
