/*
 * Scans m from 1.0001 up to 10.9999 in fixed steps, so the lowest match wins when several fit.
 */
#include "logging/finconstant.h"

#include <cmath>

namespace tessary {

std::optional<double> finConstant(double x, double theta) {
    for (int i = 1; i <= 99999; ++i) {
        const double m = 1.0 + i * 0.0001;
        if (std::abs(std::cosh((0.35 - x) * m) / std::cosh(0.35 * m) - theta) <= 0.0001)
            return m;
    }
    return std::nullopt;
}

} // namespace tessary
