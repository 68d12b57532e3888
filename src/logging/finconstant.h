#pragma once
// The fin constant m of the heat exchanger's fin exercise: the table's "Iterate" command
// finds, for a point x (m) along a 0.35 m fin with the measured excess temperature ratio
// theta, the m of cosh((0.35 - x) m) / cosh(0.35 m) = theta.

#include <optional>

namespace tessary {

// The first m = 1 + i / 10000 (i = 1 .. 99999) whose ratio is within 0.0001 of theta;
// none when no step gets that close ("no convergence").
std::optional<double> finConstant(double x, double theta);

} // namespace tessary
