#include <cmath>

#include "core/detmath.h"
#include "core/world.h"

int mass_radius(const World &w, double m)
{
    // r = trunc(2 ln(4m + 1)) kept within 1..64.  The clamp is done in double
    // so that a value whose logarithm is not a number (m below -0.25, nan)
    // gives 1 and an infinite one 64, and no out-of-range double reaches the
    // conversion to int.
    double r = std::trunc(2.0 * detmath::log(4.0 * m + 1.0));
    int ri;
    if (!(r > 0.0))
        ri = 1;
    else if (r > 64.0)
        ri = 64;
    else
        ri = (int)r;
    return ri + w.spthick / 2;
}
