#pragma once
// Signals of the simulated sensor array: each sensor sits at its baseline,
// rises towards baseline x (1 + sensitivity) while sample gas reaches it and
// decays back while zero gas flushes it (first-order responses), with a small
// deterministic noise so that runs are reproducible.
#include <cstdint>
#include <vector>

namespace instrument_sim {

class SensorModel {
 public:
  static constexpr double kRiseSeconds = 8.0;
  static constexpr double kDecaySeconds = 15.0;

  // SUBSTANCE (1, 2, ...) chooses how strongly each sensor answers the sample gas.
  SensorModel(int sensors, std::uint32_t seed, int substance = 1);

  int Sensors() const { return static_cast<int>(baseline_.size()); }
  const std::vector<double>& Baseline() const { return baseline_; }
  // Sensor values now, without noise.
  std::vector<double> Current() const;
  // 0 at the baseline, 1 at full response.
  double Response() const { return response_; }

  // Moves the response on by dt seconds (towards 1 while exposed, else 0) and
  // returns one sample as the instrument sends it: each sensor's signal (its
  // zero value, the baseline, over its value now: 1 at the baseline, as the
  // program computes it from the values of a run it clocks itself), a
  // temperature, and the two analog readings of the chamber and injection
  // flows (converter counts).
  std::vector<float> Step(double dtSeconds, bool exposed, double chamberFlow, double injectionFlow);
  // Moves the response on by dt seconds without making a sample.
  void Advance(double dtSeconds, bool exposed);

  // Converter count whose converted value is v (0..1000): the inverse of the
  // program's table for the instrument's analog channels.
  static double AnalogReading(double value);

 private:
  double Noise();

  std::vector<double> baseline_;
  std::vector<double> sensitivity_;
  double response_ = 0.0;
  std::uint32_t state_;
};

}  // namespace instrument_sim
