// Exact draws from the standard normal truncated to [a, b].  See
// truncnorm_rvs.hpp.
//
// Reflection: X -> -X maps [a, b] to [-b, -a]; an interval with a + b < 0
// is drawn as its mirror image and the draw negated, so below a + b >= 0:
// |a| <= b, and the density on [a, b] is largest at max(a, 0).
//
// Regimes, by the bounds alone (no special function is evaluated to choose),
// each a rejection method whose accepted draws follow the truncated normal
// exactly; the acceptance rate is the probability that one proposal is
// accepted, its smallest value over the regime measured with mpmath on a
// grid (scipy.integrate; the worst case is at the regime's edge):
//
//   regime        bounds                  proposal, acceptance test          acceptance
//   centre,       a < 0, w = b - a        x = a + w U1;                      0.494 at [0-, 2.507];
//   narrow        <= sqrt(2 pi)           U2 <= exp(-x^2/2)                  0.96 for [-0.5, 0.5]
//   centre,       a < 0, w > sqrt(2 pi)   x standard normal (Marsaglia's     0.494 at [0-, 2.507];
//   wide                                  polar method, both of a pair);     0.69 for [-0.5, inf)
//                                         a <= x <= b
//   one-sided,    a >= 0,                 x = a + t, t = w U1;               0.632 as y -> 1 (and
//   narrow        y = w (a + w/2) <= 1    U2 <= exp(-t (a + t/2))            a grows); -> 1 as y -> 0
//   tail          a >= 0, y > 1           t exponential of rate l =          0.760 at [0, inf);
//                                         (a + sqrt(a^2 + 4))/2 truncated    0.934 at [2, inf);
//                                         to [0, w] (inversion; for l w >= 4 0.993 at [8, inf);
//                                         untruncated, t <= w tested); x =   -> 1 as a grows
//                                         a + t; U2 <= exp(-(t - d)^2/2),    (times 1 - e^{-lw}
//                                         d = l - a                          >= 0.98 untruncated)
//
// where w = b - a, y = (b^2 - a^2)/2 the fall of the log density across the
// interval, and U1, U2 uniform on [0, 1).  So no regime accepts less than
// 0.494 of its proposals: at most 2.03 proposals per draw on average, and
// the chance that a draw needs more than k proposals is below 0.506^k
// (1e-6 for k = 21).
//
// Why each holds.  Centre: the density is at most phi(0) on [a, b], and a
// uniform proposal is accepted with probability exp(-x^2/2); past the width
// sqrt(2 pi) the normal itself, accepted when inside, wins (its acceptance
// is the mass, at least Phi(sqrt(2 pi)) - 1/2 when 0 is inside and |a| <= b).
// One-sided narrow: the density falls by at most e^-1 across the interval,
// relative to its value at a.  Tail (Robert, 1995): the ratio of the target
// e^{-a t - t^2/2} to the proposal e^{-l t} is e^{d t - t^2/2}, at most
// e^{d^2/2}, so the test compares U2 with exp(-(t - d)^2/2); with Robert's
// rate l the bound is tight and the acceptance tends to 1 as a grows;
// truncating the proposal at w only raises it (0.760 is the one-sided
// [0, inf)).  The
// proposal is truncated to [0, w] by inversion, t = -log1p(-U1 c)/l with
// c = 1 - e^{-l w}, so an upper bound never costs a rejection; where
// l w >= 4 it is drawn untruncated instead and rejected beyond w, at most
// 1.8% more proposals, for the cost of expm1 and log1p.
//
// The far tail.  Everything is written in t = x - a: d = 2/(a + sqrt(a^2 +
// 4)) without the cancellation of l - a, sqrt(a^2 + 4) taken as a beyond
// 1e150 (where a^2 would overflow and 4/a^2 is far below an ulp), and t is
// formed to full relative precision before x = a + t rounds once; so draws
// for a = 1e6 or 1e300 are as exact as for a = 1 (x - a is exponential of
// rate a, to 1/a^2).  A test exp(-s) with s small is decided without exp
// where U2 <= 1 - s (a squeeze: exp(-s) >= 1 - s), which is nearly always
// the case far out; the outcome is the same as the full test.
//
// What a draw consumes, for reproducible streams: nothing for a = b, a > b
// or a NaN bound; otherwise, proposal after proposal, two doubles from
// next_double: in the centre-narrow, one-sided-narrow and tail regimes U1
// then U2 for each proposal; in the centre-wide regime two (u, v) for each
// attempt of the polar method (u = 2 U - 1, v likewise; s = u^2 + v^2,
// retried unless 0 < s < 1; with f = sqrt(-2 log(s)/s) the proposals are
// u f, then v f).  In the tail regime t = -log(1 - U1)/l, rejected beyond
// w, where l w >= 4 (b = inf included), and t = -log1p(-U1 c)/l otherwise.
// Elements are drawn in the order given.  A
// draw is clamped into [a, b] against the rounding of x = a + t.
#include "truncnorm_rvs.hpp"

#include <cmath>

namespace qarvel {
namespace {

constexpr double kSqrt2Pi = 2.5066282746310002;  // sqrt(2 pi)
// Beyond it a^2 + 4 overflows or rounds to a^2.
constexpr double kHuge = 1e150;
// From l w = 4 on, the tail's proposal is drawn untruncated and rejected
// beyond b (e^-4 of its mass) rather than truncated by inversion (expm1 and
// log1p).
constexpr double kUntruncated = 4.0;

inline double Uniform(UniformSource& src) { return src.next_double(src.state); }

// U <= exp(-s) for s >= 0, with exp only where the squeeze 1 - s does not
// decide.
inline bool AcceptExp(double u, double s) { return u <= 1.0 - s || u <= std::exp(-s); }

// a < 0 <= |a| <= b, b - a <= sqrt(2 pi).
double CentreNarrow(double a, double b, UniformSource& src) {
    const double w = b - a;
    for (;;) {
        double x = a + w * Uniform(src);
        if (x > b) x = b;
        const double u = Uniform(src);
        if (AcceptExp(u, (0.5 * x) * x)) return x;
    }
}

// a < 0 <= |a| <= b, b - a > sqrt(2 pi): pairs of independent standard
// normals by Marsaglia's polar method, the first of a pair proposed, then
// the second.
double CentreWide(double a, double b, UniformSource& src) {
    for (;;) {
        const double u = 2.0 * Uniform(src) - 1.0;
        const double v = 2.0 * Uniform(src) - 1.0;
        const double s = u * u + v * v;
        if (!(s < 1.0 && s > 0.0)) continue;
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        const double x = u * f;
        if (a <= x && x <= b) return x;
        const double y = v * f;
        if (a <= y && y <= b) return y;
    }
}

// 0 <= a < b, w (a + w/2) <= 1.
double OneSidedNarrow(double a, double b, double w, UniformSource& src) {
    for (;;) {
        const double t = w * Uniform(src);
        const double u = Uniform(src);
        if (AcceptExp(u, t * (a + 0.5 * t))) {
            const double x = a + t;
            return (x > b) ? b : x;
        }
    }
}

// 0 <= a < b, w (a + w/2) > 1.
double Tail(double a, double b, double w, UniformSource& src) {
    const double root = (a < kHuge) ? std::sqrt(a * a + 4.0) : a;
    const double d = 2.0 / (a + root);  // l - a
    const double l = a + d;
    const double lw = l * w;
    if (lw >= kUntruncated) {
        // the proposal untruncated, t = -log(1 - U1)/l (1 - U1 is exact, U1
        // a multiple of 2^-53, and log is as accurate as log1p and cheaper),
        // rejected beyond w: at most e^-4 = 1.8% more proposals
        for (;;) {
            const double t = -std::log(1.0 - Uniform(src)) / l;
            const double u = Uniform(src);
            const double z = t - d;
            if (t <= w && AcceptExp(u, (0.5 * z) * z)) {
                const double x = a + t;
                return (x > b) ? b : x;
            }
        }
    }
    // truncated to [0, w] by inversion, c = 1 - e^{-l w}
    const double c = -std::expm1(-lw);
    for (;;) {
        const double t = -std::log1p(-(Uniform(src) * c)) / l;
        const double u = Uniform(src);
        const double z = t - d;
        if (AcceptExp(u, (0.5 * z) * z)) {
            const double x = a + t;
            return (x > b) ? b : x;
        }
    }
}

}  // namespace

double TruncNormDraw(double a, double b, UniformSource& src) {
    if (!(a <= b)) return NAN;
    if (a == b) return a;
    const bool reflected = a + b < 0.0;
    if (reflected) {
        const double t = a;
        a = -b;
        b = -t;
    }
    const double w = b - a;
    double x;
    if (a < 0.0) {
        x = (w <= kSqrt2Pi) ? CentreNarrow(a, b, src) : CentreWide(a, b, src);
    } else if (w * (a + 0.5 * w) <= 1.0) {
        x = OneSidedNarrow(a, b, w, src);
    } else {
        x = Tail(a, b, w, src);
    }
    return reflected ? -x : x;
}

bool TruncNormDrawMany(std::ptrdiff_t n, const double* a, std::ptrdiff_t sa, const double* b, std::ptrdiff_t sb,
                       double* out, UniformSource& src) {
    bool invalid = false;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const double lo = a[i * sa], hi = b[i * sb];
        if (lo > hi) invalid = true;
        out[i] = TruncNormDraw(lo, hi, src);
    }
    return invalid;
}

}  // namespace qarvel

extern "C" {
int qarvel_TruncNormRvs(std::ptrdiff_t n, const double* a, std::ptrdiff_t sa, const double* b, std::ptrdiff_t sb,
                        double* out, void* state, double (*next_double)(void* state)) {
    qarvel::UniformSource src{state, next_double};
    return qarvel::TruncNormDrawMany(n, a, sa, b, sb, out, src) ? 1 : 0;
}
}
