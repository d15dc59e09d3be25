#include "BusinessUtils.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr double kPowersOfTen[10] = {1.0,       10.0,       100.0,       1000.0,
                                     10000.0,   100000.0,   1000000.0,   10000000.0,
                                     100000000.0, 1000000000.0};

}  // namespace

double roundx(int p, double x)
{
    // Negative p would index outside the table just as p > 9 would.
    if (p > 9 || p < 0)
        throw std::invalid_argument(
            std::string("Невалидна стойност на параметъра p в roundx()!\r\np=") +
            std::to_string(p));
    const double s = x >= 0 ? 1.0 : -1.0;
    const double f = kPowersOfTen[p];
    const double r = s * std::trunc(std::fabs(x) * f + 0.500000001) / f;
    // Tiny negatives round to -0.0, which "%.2f" prints as "-0.00".
    return r + 0.0;
}

bool SameMoney(double a, double b)
{
    return roundx(2, a) == roundx(2, b);
}
