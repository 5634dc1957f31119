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

#include "regimes.hpp"

namespace qarvel {
namespace {

// The thresholds (regimes.hpp): one-sided narrow while y <= one_sided_y; in
// the tail, from l w = untruncated_lw on, the proposal drawn untruncated and
// rejected beyond b (e^-4 of its mass) rather than truncated by inversion
// (expm1 and log1p); sqrt(a^2 + 4) taken as a from a = root_huge on, where
// a^2 + 4 overflows or rounds to a^2.
using DrawRegimes = TruncNormDrawRegimes<double>;

// sqrt(2 pi), the width up to which the centre proposes uniformly:
// 2.5066282746310002, an ulp below the double nearest to sqrt(2 pi)
// (MathConst<double>::sqrt_2pi, 2.5066282746310007).  It stays as it is: an
// interval of width exactly the nearer double would otherwise move from
// the uniform proposal to the normal one, and the draws of a seed, which
// are documented and tested, would change there.
constexpr double kSqrt2PiDraws = 2.5066282746310002;

inline double Uniform(UniformSource& src) { return src.next_double(src.state); }

// A draw x on [a, b] (after the reflection) and its excess t = x - a, formed
// before x rounds (x - a where the regime draws x itself), within [0, b - a].
struct Draw {
    double x, t;
};

// U <= exp(-s) for s >= 0, with exp only where the squeeze 1 - s does not
// decide.
inline bool AcceptExp(double u, double s) { return u <= 1.0 - s || u <= std::exp(-s); }

// a < 0 <= |a| <= b, b - a <= sqrt(2 pi).
Draw CentreNarrow(double a, double b, UniformSource& src) {
    const double w = b - a;
    for (;;) {
        const double t = w * Uniform(src);
        double x = a + t;
        if (x > b) x = b;
        const double u = Uniform(src);
        if (AcceptExp(u, (0.5 * x) * x)) return {x, t};
    }
}

// a < 0 <= |a| <= b, b - a > sqrt(2 pi): pairs of independent standard
// normals by Marsaglia's polar method, the first of a pair proposed, then
// the second.
Draw CentreWide(double a, double b, UniformSource& src) {
    for (;;) {
        const double u = 2.0 * Uniform(src) - 1.0;
        const double v = 2.0 * Uniform(src) - 1.0;
        const double s = u * u + v * v;
        if (!(s < 1.0 && s > 0.0)) continue;
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        const double x = u * f;
        if (a <= x && x <= b) return {x, x - a};
        const double y = v * f;
        if (a <= y && y <= b) return {y, y - a};
    }
}

// 0 <= a < b, w (a + w/2) <= 1.
Draw OneSidedNarrow(double a, double b, double w, UniformSource& src) {
    for (;;) {
        const double t = w * Uniform(src);
        const double u = Uniform(src);
        if (AcceptExp(u, t * (a + 0.5 * t))) {
            const double x = a + t;
            return {(x > b) ? b : x, t};
        }
    }
}

// 0 <= a < b, w (a + w/2) > 1.
Draw Tail(double a, double b, double w, UniformSource& src) {
    const double root = (a < DrawRegimes::root_huge) ? std::sqrt(a * a + 4.0) : a;
    const double d = 2.0 / (a + root);  // l - a
    const double l = a + d;
    const double lw = l * w;
    if (lw >= DrawRegimes::untruncated_lw) {
        // the proposal untruncated, t = -log(1 - U1)/l (1 - U1 is exact, U1
        // a multiple of 2^-53, and log is as accurate as log1p and cheaper),
        // rejected beyond w: at most e^-4 = 1.8% more proposals
        for (;;) {
            const double t = -std::log(1.0 - Uniform(src)) / l;
            const double u = Uniform(src);
            const double z = t - d;
            if (t <= w && AcceptExp(u, (0.5 * z) * z)) {
                const double x = a + t;
                return {(x > b) ? b : x, t};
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
            return {(x > b) ? b : x, t > w ? w : t};
        }
    }
}

// a < b after the reflection (a + b >= 0), w = b - a.
Draw DrawReflected(double a, double b, UniformSource& src) {
    const double w = b - a;
    if (a < 0.0) return (w <= kSqrt2PiDraws) ? CentreNarrow(a, b, src) : CentreWide(a, b, src);
    if (w * (a + 0.5 * w) <= DrawRegimes::one_sided_y) return OneSidedNarrow(a, b, w, src);
    return Tail(a, b, w, src);
}

// (v - loc)/scale; a difference that overflows is split.
inline double Standardised(double v, double loc, double scale) {
    const double d = v - loc;
    return (std::isinf(d) && std::isfinite(v)) ? v / scale - loc / scale : d / scale;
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
    const double x = DrawReflected(a, b, src).x;
    return reflected ? -x : x;
}

// In the normal's own units: the standardised interval drawn from as above
// (the same uniforms), and the draw returned as the nearer bound plus scale
// times its excess over it, or as loc + scale x where |loc| is the smaller
// (as the mean in TruncNormMoments): where the interval lies far in a tail,
// loc + scale x cancels to the bound (lo = 0, loc = -1e10: x - a is about
// 1e-10, below an ulp of a = 1e10), while the excess keeps every digit.
double TruncNormDrawLoc(double lo, double hi, double loc, double scale, UniformSource& src) {
    if (loc == 0.0 && scale == 1.0) return TruncNormDraw(lo, hi, src);
    if (!(lo <= hi && scale > 0.0 && scale < INFINITY && std::isfinite(loc))) return NAN;
    if (lo == hi) return lo;
    double a = Standardised(lo, loc, scale);
    double b = Standardised(hi, loc, scale);
    const bool reflected = a + b < 0.0;
    const double near = reflected ? hi : lo;
    if (!(a < b)) return near;  // both beyond the doubles: the mass at the nearer bound
    if (reflected) {
        const double t = a;
        a = -b;
        b = -t;
    }
    const Draw d = DrawReflected(a, b, src);
    double y;
    if (std::fabs(loc) <= std::fabs(near) || (a == -INFINITY && b == INFINITY)) {
        y = loc + scale * (reflected ? -d.x : d.x);
    } else {
        y = reflected ? near - scale * d.t : near + scale * d.t;
    }
    return (y < lo) ? lo : (y > hi) ? hi : y;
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

bool TruncNormDrawManyLoc(std::ptrdiff_t n, const double* lo, std::ptrdiff_t slo, const double* hi,
                          std::ptrdiff_t shi, const double* loc, std::ptrdiff_t sloc, const double* scale,
                          std::ptrdiff_t sscale, double* out, UniformSource& src) {
    bool invalid = false;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const double l = lo[i * slo], h = hi[i * shi], m = loc[i * sloc], s = scale[i * sscale];
        const bool nan = std::isnan(l) || std::isnan(h) || std::isnan(m) || std::isnan(s);
        if (!nan && (l > h || std::isinf(m) || s <= 0.0 || std::isinf(s))) invalid = true;
        out[i] = TruncNormDrawLoc(l, h, m, s, src);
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
int qarvel_TruncNormRvsLoc(std::ptrdiff_t n, const double* lo, std::ptrdiff_t slo, const double* hi,
                           std::ptrdiff_t shi, const double* loc, std::ptrdiff_t sloc, const double* scale,
                           std::ptrdiff_t sscale, double* out, void* state, double (*next_double)(void* state)) {
    qarvel::UniformSource src{state, next_double};
    return qarvel::TruncNormDrawManyLoc(n, lo, slo, hi, shi, loc, sloc, scale, sscale, out, src) ? 1 : 0;
}
}
