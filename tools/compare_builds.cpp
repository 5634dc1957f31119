// Driver of tools/compare_builds.sh: every kernel of an earlier commit
// (namespace renamed to qarvel_old) against those of the tree, bit for bit,
// in float and double.
//
// Points.  One argument: special values; 2000 neighbours on each side of
// every switch point, guard and overflow edge of the kernels, of either sign
// and in either type, with a cloud of 20000 within 1e-3 relative; then
// random magnitudes over the whole exponent range, uniform points in
// [-40, 40] ([-14, 14] in float), log-uniform ones in [1e-3, 1e5], large
// powers of two, and any bit pattern.  Two arguments: a first argument from
// that set, and a second one made from it: for the divided differences (and
// as the exponent of PowRel) a half-step on either side of the small-dx edge dx = 0.0392 (x + 1.25) and
// of the reflection's (-x) dx = 0.5, log-uniform over the whole range, or
// special; for the truncated normal an upper bound at a relative or
// absolute width from 1e-300 to 1e300 above the lower one, the mirror
// image, +inf, or below it.  The kernels of several arguments or results
// (the standard normal's, the gradient, the mean offset, the moments in a
// normal's own units, the distribution functions and the quantile) take
// those intervals, a point inside each and a level in [0, 1]; each is
// compared where REV has it.
//
// The quantile is also compared at subnormal probabilities; the kernels in
// a normal's own units at loc = 0, scale = 1 against REV's standardised
// ones; and (double) the draws of the old and the new sampler from two
// copies of one uniform stream.
//
// Every other function of the list of functions (functions.hpp: one
// added since these comparisons were written), where REV has the list too,
// is compared by walking the two tables, on tuples of the points above
// (walk_lists).
//
// A changed result is counted under the first of these that holds, and
// shown otherwise: the old result was NaN, 0 or inf and the new one is not
// NaN ("was 0/inf/NaN"); a mean outside [a, b] that moved inside ("into
// [a, b]"); a log mass of an interval whose bounds both lie below
// 4 times the smallest normal ("subnormal width"); for the distribution
// functions an interval, or its part below or above the point, narrower
// than that, or a subnormal bound or point ("subnormal scale"), and for the
// quantile likewise, its result within 16 times the smallest normal of a
// bound, or a probability below 4 times the smallest normal; a moment whose
// standardised bound overflows while the bound is finite; a quantile at a
// bound beyond 2^53 (float 2^24) with the other infinite.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "functions.hpp"
#include "mills.hpp"
#include "normal.hpp"
#include "relmeans.hpp"
#include "symdiff.hpp"
#include "truncnorm.hpp"
#include "truncnorm_rvs.hpp"

namespace qarvel_old {
template <typename T> T MillsRatio(T x);
template <typename T> T MillsRatioDeriv1(T x);
template <typename T> T MillsRatioDeriv3(T x);
template <typename T> T MillsRatioRel_below1(T x);
template <typename T> T MillsRatio_CF(T x_or_u, int n, int d);
template <typename T> T MillsRatioDiff(T x, T dx, int theta);
template <typename T> T MillsRatioDiff_CF(T x, T dx, int n_terms);
template <typename T> T TruncNormLogMass(T a, T b);
template <typename T> T TruncNormMean(T a, T b);
template <typename T> T TruncNormVar(T a, T b);
// kernels that an older revision may lack: compare_builds.sh defines these
// macros when REV's headers declare them
#ifdef OLD_HAS_RELMEANS
template <typename T> T LogRel(T x);
template <typename T> T PowRel(T x, T a);
#endif
#ifdef OLD_HAS_NORMAL
template <typename T> T NormLogCdf(T x);
template <typename T> T InvMills(T x);
template <typename T> T InvMillsDelta(T x);
#endif
#ifdef OLD_HAS_GRADIENT
template <typename T> void TruncNormLogMassGrad(T a, T b, T* da, T* db);
template <typename T> T TruncNormMeanOffset(T a, T b);
template <typename T> void TruncNormMoments(T lo, T hi, T loc, T scale, T* log_mass, T* mean, T* var);
#endif
#ifdef OLD_HAS_DISTRIBUTION
template <typename T> T TruncNormCdf(T x, T a, T b);
template <typename T> T TruncNormSf(T x, T a, T b);
template <typename T> T TruncNormLogCdf(T x, T a, T b);
template <typename T> T TruncNormLogSf(T x, T a, T b);
template <typename T> T TruncNormPpf(T q, T a, T b);
#endif
struct UniformSource {
    void* state;
    double (*next_double)(void* state);
};
double TruncNormDraw(double a, double b, UniformSource& src);
}  // namespace qarvel_old

#ifdef OLD_HAS_LIST
// REV's table of functions (its functions.cpp, renamed by compare_builds.sh),
// rows of the layout of this tree's.
extern "C" const qarvel_Function* old_qarvel_Functions(int* count);
#endif

template <typename T> struct Bits;
template <> struct Bits<double> { using U = uint64_t; static const int mbits = 52, ebits = 11; };
template <> struct Bits<float> { using U = uint32_t; static const int mbits = 23, ebits = 8; };

template <typename T> typename Bits<T>::U tobits(T v) {
    typename Bits<T>::U u;
    std::memcpy(&u, &v, sizeof v);
    return u;
}
template <typename T> T frombits(typename Bits<T>::U u) {
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

template <typename T> std::vector<T> points(size_t n, std::mt19937_64& g) {
    using U = typename Bits<T>::U;
    std::vector<T> xs;
    const T inf = std::numeric_limits<T>::infinity();
    T sp[] = {T(0), -T(0), inf, -inf, std::numeric_limits<T>::quiet_NaN(),
              std::numeric_limits<T>::max(), -std::numeric_limits<T>::max(),
              std::numeric_limits<T>::min(), std::numeric_limits<T>::denorm_min(),
              -std::numeric_limits<T>::denorm_min(), T(1), T(-1)};
    for (T v : sp) xs.push_back(v);
    double sw[] = {0.0, 1.0 / 12, 0.5, 0.6745, 0.67, 1.0, 2.5, 9.5, 11.4, 11.5, 14.5, 15.1, 17.1, 21.2,
                   24.1, 25.4, 41.0, 50.5, 59.3, 165.0, 210.0, 548.0, 12800.0, 17300.0, 3e4, 1e10,
                   6.7e7, 4294967296.0, 1.157920892373162e77, 1.3407807929942596e154,
                   9.223372036854775808e18, 6.7e153, 1.28e77, 1.1e81, 3e152, 3e161, 2.4e11, 4e17,
                   1.7e38, 37.67712072049519, 37.556302617538, 37.3630721206641, 37.65,
                   13.320874214172363, 13.25, 13.05, 12.65, 1.25, 0.0392, 0.049};
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (double s : sw) {
        for (int sign = -1; sign <= 1; sign += 2) {
            T t = static_cast<T>(sign * s);
            if (std::isinf(t)) continue;
            T a = t, b = t;
            for (int k = 0; k < 2000; ++k) {
                a = std::nextafter(a, -inf);
                b = std::nextafter(b, inf);
                xs.push_back(a);
                xs.push_back(b);
            }
            xs.push_back(t);
            for (int k = 0; k < 20000; ++k)
                xs.push_back(static_cast<T>(sign * s * (1.0 + 2e-3 * (uni(g) - 0.5))));
        }
    }
    size_t fixed = xs.size();
    std::uniform_int_distribution<U> anybits;
    const int maxexp = (1 << Bits<T>::ebits) - 1;
    std::uniform_int_distribution<int> ex(0, maxexp - 1);  // finite exponents, subnormals included
    double lim = sizeof(T) == 8 ? 40.0 : 14.0;
    while (xs.size() < fixed + n) {
        int kind = static_cast<int>(uni(g) * 10);
        T v;
        if (kind < 4) {
            // log-uniform magnitude over the whole range, either sign
            U m = anybits(g) & ((U(1) << Bits<T>::mbits) - 1);
            U e = static_cast<U>(ex(g));
            U s = (anybits(g) & 1) ? (U(1) << (Bits<T>::mbits + Bits<T>::ebits)) : 0;
            v = frombits<T>(s | (e << Bits<T>::mbits) | m);
        } else if (kind < 7) {
            v = static_cast<T>(lim * (2 * uni(g) - 1));
        } else if (kind < 8) {
            v = static_cast<T>(std::exp(std::log(10.0) * (-3 + 8 * uni(g))) * (uni(g) < 0.5 ? -1 : 1));
        } else if (kind < 9) {
            double lo = sizeof(T) == 8 ? 100.0 : 10.0, hi = sizeof(T) == 8 ? 1023.0 : 127.0;
            v = static_cast<T>(std::ldexp(1.0 + uni(g), static_cast<int>(lo + (hi - lo) * uni(g))));
        } else {
            v = frombits<T>(anybits(g));  // any bit pattern, NaNs included
        }
        xs.push_back(v);
    }
    return xs;
}

// A log-uniform magnitude between 10^lo and 10^hi.
inline double logu(std::mt19937_64& g, double lo, double hi) {
    std::uniform_real_distribution<double> uni(lo, hi);
    return std::pow(10.0, uni(g));
}

// Half-steps for midpoints xs (see the top of the file).
template <typename T> std::vector<T> half_steps(const std::vector<T>& xs, std::mt19937_64& g) {
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::vector<T> dxs(xs.size());
    const T sp[] = {T(0), -T(0), std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN(),
                    std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::max()};
    for (size_t i = 0; i < xs.size(); ++i) {
        double x = xs[i];
        double sign = uni(g) < 0.1 ? -1.0 : 1.0;
        int kind = static_cast<int>(uni(g) * 10);
        double dx;
        if (kind < 4) {
            dx = 0.0392 * std::fabs(x + 1.25) * logu(g, -8, 1);  // about the small-dx edge
        } else if (kind < 6) {
            dx = (x != 0 ? 0.5 / std::fabs(x) : 1.0) * logu(g, -3, 1);  // about the reflection's edge
        } else if (kind < 9) {
            dx = logu(g, sizeof(T) == 8 ? -300 : -40, sizeof(T) == 8 ? 300 : 38);
        } else {
            dx = static_cast<double>(sp[static_cast<size_t>(uni(g) * 6) % 6]);
        }
        dxs[i] = static_cast<T>(sign * dx);
    }
    return dxs;
}

// Upper bounds for lower bounds as (see the top of the file).
template <typename T> std::vector<T> upper_bounds(const std::vector<T>& as, std::mt19937_64& g) {
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    const double big = sizeof(T) == 8 ? 300 : 38;
    std::vector<T> bs(as.size());
    for (size_t i = 0; i < as.size(); ++i) {
        double a = as[i];
        int kind = static_cast<int>(uni(g) * 10);
        double b;
        if (kind < 4) b = a + std::max(1.0, std::fabs(a)) * logu(g, -16, 2);
        else if (kind < 6) b = a + logu(g, -big, big);
        else if (kind < 7) b = -a + (uni(g) - 0.5) * 1e-3 * std::fabs(a);
        else if (kind < 8) b = std::numeric_limits<double>::infinity();
        else if (kind < 9) b = a - logu(g, -10, 3);
        else b = a + (uni(g) < 0.5 ? 0.0 : std::ldexp(1.0, -1074 + static_cast<int>(uni(g) * 60)));
        bs[i] = static_cast<T>(b);
    }
    return bs;
}

template <typename T> bool special(T v) { return v == T(0) || std::isinf(v) || std::isnan(v); }

struct Count {
    size_t n = 0, same = 0, other = 0;
    std::map<std::string, size_t> named;
};

// Compare old and new over the argument lists; explain(args..., old, new)
// names a change or returns nullptr.
template <typename T, typename Old, typename New, typename Explain>
Count compare2(const std::vector<T>& x, const std::vector<T>& y, Old fold, New fnew, Explain explain,
               const std::string& name, const char* tname) {
    Count c;
    int shown = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        T a = fold(x[i], y[i]), b = fnew(x[i], y[i]);
        ++c.n;
        if (tobits(a) == tobits(b)) { ++c.same; continue; }
        const char* why = nullptr;
        if (special(a) && !std::isnan(b)) why = "was 0/inf/NaN";
        if (!why) why = explain(x[i], y[i], a, b);
        if (why) { ++c.named[why]; continue; }
        ++c.other;
        if (shown++ < 10)
            std::printf("  DIFF %s<%s>(%.17g, %.17g): old %.17g new %.17g\n", name.c_str(), tname,
                        (double)x[i], (double)y[i], (double)a, (double)b);
    }
    std::printf("%-30s %-6s points %9zu  bit-identical %9zu", name.c_str(), tname, c.n, c.same);
    for (auto& kv : c.named) std::printf("  %s %zu", kv.first.c_str(), kv.second);
    std::printf("  other %zu\n", c.other);
    return c;
}

template <typename T> const char* none(T, T, T, T) { return nullptr; }

template <typename T> void run(const char* tname, size_t n, uint64_t seed) {
    std::mt19937_64 g(seed);
    std::vector<T> xs = points<T>(n, g);
    std::vector<T> zero(xs.size(), T(0));
    auto one = [&](T (*fo)(T), T (*fn)(T), const char* name) {
        compare2(xs, zero, [=](T v, T) { return fo(v); }, [=](T v, T) { return fn(v); }, none<T>, name,
                 tname);
    };
    one(qarvel_old::MillsRatio<T>, qarvel::MillsRatio<T>, "MillsRatio");
    one(qarvel_old::MillsRatioDeriv1<T>, qarvel::MillsRatioDeriv1<T>, "MillsRatioDeriv1");
    one(qarvel_old::MillsRatioDeriv3<T>, qarvel::MillsRatioDeriv3<T>, "MillsRatioDeriv3");
    {
        // the relative function's contract is [0, 1]; compare there and a
        // little around it (row clamp)
        std::vector<T> rel;
        std::uniform_real_distribution<double> uni(-0.1, 1.1);
        for (size_t k = 0; k < xs.size(); ++k)
            rel.push_back((k % 2) ? static_cast<T>(uni(g)) : (std::fabs(xs[k]) <= T(1) ? std::fabs(xs[k]) : T(uni(g))));
        compare2(rel, zero, [](T v, T) { return qarvel_old::MillsRatioRel_below1<T>(v); },
                 [](T v, T) { return qarvel::MillsRatioRel_below1<T>(v); }, none<T>, "MillsRatioRel_below1", tname);
    }
    for (int depth : {2, 4, 6, 8, 10, 12, 0, 13})
        for (int d : {0, 1, 3}) {
            std::vector<T> sub(xs.begin(), xs.begin() + xs.size() / 8);
            std::vector<T> z(sub.size(), T(0));
            compare2(sub, z, [=](T v, T) { return qarvel_old::MillsRatio_CF<T>(v, depth, d); },
                     [=](T v, T) { return qarvel::MillsRatio_CF<T>(v, depth, d); }, none<T>,
                     "MillsRatio_CF n=" + std::to_string(depth) + " d=" + std::to_string(d), tname);
        }

    // divided differences
    std::vector<T> dxs = half_steps(xs, g);
    for (int theta : {1, -1, 0, 7, -5}) {
        size_t m = (theta == 1 || theta == -1) ? xs.size() : xs.size() / 10;
        std::vector<T> x1(xs.begin(), xs.begin() + m), d1(dxs.begin(), dxs.begin() + m);
        compare2(x1, d1, [=](T x, T dx) { return qarvel_old::MillsRatioDiff<T>(x, dx, theta); },
                 [=](T x, T dx) { return qarvel::MillsRatioDiff<T>(x, dx, theta); }, none<T>,
                 "MillsRatioDiff theta=" + std::to_string(theta), tname);
    }
    for (int depth : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 25, 60, 200, -1, -7, INT_MAX}) {
        // the deep ones cost up to 2^22 steps a point near 0: fewer points
        size_t m = depth == INT_MAX ? 20000 : depth > 16 ? xs.size() / 20 : xs.size() / 2;
        std::vector<T> x1(xs.begin(), xs.begin() + m), d1(dxs.begin(), dxs.begin() + m);
        if (depth == INT_MAX) {
            // spread over the whole sample
            for (size_t i = 0; i < m; ++i) {
                x1[i] = xs[(i * 7919) % xs.size()];
                d1[i] = dxs[(i * 7919) % xs.size()];
            }
        }
        compare2(x1, d1, [=](T x, T dx) { return qarvel_old::MillsRatioDiff_CF<T>(x, dx, depth); },
                 [=](T x, T dx) { return qarvel::MillsRatioDiff_CF<T>(x, dx, depth); }, none<T>,
                 "MillsRatioDiff_CF n=" + std::to_string(depth), tname);
    }

    // truncated normal
    std::vector<T> bs = upper_bounds(xs, g);
    const T tiny = T(4) * std::numeric_limits<T>::min();
    auto into = [](T a, T b, T o, T w) -> const char* {
        T lo = std::fmin(a, b), hi = std::fmax(a, b);
        return (!(o >= lo && o <= hi) && w >= lo && w <= hi) ? "into [a, b]" : nullptr;
    };
    auto subnormal = [=](T a, T b, T, T) -> const char* {
        return (std::fabs(a) < tiny && std::fabs(b) < tiny) ? "subnormal width" : nullptr;
    };
    compare2(xs, bs, qarvel_old::TruncNormLogMass<T>, qarvel::TruncNormLogMass<T>, subnormal,
             "TruncNormLogMass", tname);
    compare2(xs, bs, qarvel_old::TruncNormMean<T>, qarvel::TruncNormMean<T>, into, "TruncNormMean", tname);
    compare2(xs, bs, qarvel_old::TruncNormVar<T>, qarvel::TruncNormVar<T>, none<T>, "TruncNormVar", tname);

    // Kernels of several arguments or results, compared by index: the
    // intervals [xs, bs] as above, a point inside each, a level in [0, 1].
    std::vector<T> inside(xs.size()), level(xs.size()), loc(xs.size()), scale(xs.size());
    (void)tiny;
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (size_t i = 0; i < xs.size(); ++i) {
        T a = std::fmin(xs[i], bs[i]), b = std::fmax(xs[i], bs[i]);
        T lo = std::isinf(a) ? b - T(10) : a, hi = std::isinf(b) ? lo + T(10) : b;
        inside[i] = std::fmin(std::fmax(lo + (hi - lo) * T(uni(g)), a), b);
        level[i] = T(uni(g));
        loc[i] = xs[(i * 7919) % xs.size()];
        scale[i] = T(1) + std::fabs(dxs[i]);
    }
    // explain(i, old, new) names a change or returns nullptr (none by default)
    using Explain = std::function<const char*(size_t, T, T)>;
    auto by_index = [&](std::function<T(size_t)> fo, std::function<T(size_t)> fn, const std::string& name,
                        size_t m, Explain explain = nullptr) {
        size_t same = 0, other = 0;
        std::map<std::string, size_t> named;
        for (size_t i = 0; i < m; ++i) {
            T a = fo(i), b = fn(i);
            if (tobits(a) == tobits(b)) { ++same; continue; }
            const char* why = (special(a) && !std::isnan(b)) ? "was 0/inf/NaN" : nullptr;
            if (!why && explain) why = explain(i, a, b);
            if (why) { ++named[why]; continue; }
            if (other++ < 10)
                std::printf("  DIFF %s<%s>(point %zu: %.17g, %.17g): old %.17g new %.17g\n", name.c_str(), tname,
                            i, (double)xs[i], (double)bs[i], (double)a, (double)b);
        }
        std::printf("%-30s %-6s points %9zu  bit-identical %9zu", name.c_str(), tname, m, same);
        for (auto& kv : named) std::printf("  %s %zu", kv.first.c_str(), kv.second);
        std::printf("  other %zu\n", other);
    };
    // a change on a subnormal scale: an interval, or the part of one below
    // or above the point, narrower than 4 times the smallest normal (its
    // mass may be a subnormal number), or a bound or the point a nonzero
    // subnormal (whose half rounds)
    auto sub = [](T v) { return v != T(0) && std::fabs(v) < std::numeric_limits<T>::min(); };
    auto narrow_part = [&](size_t i, T, T) -> const char* {
        const T a = xs[i], b = bs[i], x = inside[i];
        return (std::fabs(x - a) < tiny || std::fabs(b - x) < tiny || std::fabs(b - a) < tiny || sub(a) || sub(b) ||
                sub(x))
                   ? "subnormal scale" : nullptr;
    };
    (void)by_index;
    (void)narrow_part;
    const size_t all = xs.size();
#ifdef OLD_HAS_RELMEANS
    one(qarvel_old::LogRel<T>, qarvel::LogRel<T>, "LogRel");
    // the exponent: the second arguments of the divided differences
    by_index([&](size_t i) { return qarvel_old::PowRel<T>(xs[i], dxs[i]); },
             [&](size_t i) { return qarvel::PowRel<T>(xs[i], dxs[i]); }, "PowRel", all);
#endif
#ifdef OLD_HAS_NORMAL
    one(qarvel_old::NormLogCdf<T>, qarvel::NormLogCdf<T>, "NormLogCdf");
    one(qarvel_old::InvMills<T>, qarvel::InvMills<T>, "InvMills");
    one(qarvel_old::InvMillsDelta<T>, qarvel::InvMillsDelta<T>, "InvMillsDelta");
#endif
#ifdef OLD_HAS_GRADIENT
    for (int k = 0; k < 2; ++k)
        by_index([&, k](size_t i) { T d[2]; qarvel_old::TruncNormLogMassGrad<T>(xs[i], bs[i], d, d + 1); return d[k]; },
                 [&, k](size_t i) { T d[2]; qarvel::TruncNormLogMassGrad<T>(xs[i], bs[i], d, d + 1); return d[k]; },
                 k ? "TruncNormLogMassGrad db" : "TruncNormLogMassGrad da", all);
    compare2(xs, bs, qarvel_old::TruncNormMeanOffset<T>, qarvel::TruncNormMeanOffset<T>, none<T>,
             "TruncNormMeanOffset", tname);
    for (int k = 0; k < 3; ++k)
        by_index([&, k](size_t i) {
                     T m[3];
                     qarvel_old::TruncNormMoments<T>(loc[i] + scale[i] * xs[i], loc[i] + scale[i] * bs[i], loc[i],
                                                      scale[i], m, m + 1, m + 2);
                     return m[k];
                 },
                 [&, k](size_t i) {
                     T m[3];
                     qarvel::TruncNormMoments<T>(loc[i] + scale[i] * xs[i], loc[i] + scale[i] * bs[i], loc[i],
                                                 scale[i], m, m + 1, m + 2);
                     return m[k];
                 },
                 std::string("TruncNormMoments ") + (k == 0 ? "log_mass" : k == 1 ? "mean" : "var"), all,
                 [&](size_t i, T, T) -> const char* {
                     // a standardised bound beyond the doubles, with the bound finite
                     const T lo = loc[i] + scale[i] * xs[i], hi = loc[i] + scale[i] * bs[i];
                     const T a = (lo - loc[i]) / scale[i], b = (hi - loc[i]) / scale[i];
                     return ((std::isinf(a) && std::isfinite(lo)) || (std::isinf(b) && std::isfinite(hi)))
                                ? "standardised bound overflows" : nullptr;
                 });
#endif
#ifdef OLD_HAS_DISTRIBUTION
    using F3 = T (*)(T, T, T);
    const std::pair<F3, F3> dist[] = {{qarvel_old::TruncNormCdf<T>, qarvel::TruncNormCdf<T>},
                                      {qarvel_old::TruncNormSf<T>, qarvel::TruncNormSf<T>},
                                      {qarvel_old::TruncNormLogCdf<T>, qarvel::TruncNormLogCdf<T>},
                                      {qarvel_old::TruncNormLogSf<T>, qarvel::TruncNormLogSf<T>}};
    const char* dist_names[] = {"TruncNormCdf", "TruncNormSf", "TruncNormLogCdf", "TruncNormLogSf"};
    for (int k = 0; k < 4; ++k) {
        F3 fo = dist[k].first, fn = dist[k].second;
        by_index([&, fo](size_t i) { return fo(inside[i], xs[i], bs[i]); },
                 [&, fn](size_t i) { return fn(inside[i], xs[i], bs[i]); }, dist_names[k], all, narrow_part);
    }
    // the quantile runs a few Newton steps: a tenth of the points
    const T huge = sizeof(T) == 8 ? T(9007199254740992.0) : T(16777216.0);  // 2^53, float 2^24
    // the quantile: also where it, or its distance from a bound, lies below
    // 16 times the smallest normal (the solver's masses subnormal)
    auto ppf_explain = [&](size_t i, T o, T w) -> const char* {
        const T a = xs[i], b = bs[i];
        if ((std::isinf(a) && std::fabs(b) >= huge) || (std::isinf(b) && std::fabs(a) >= huge))
            return "bound beyond 2^53 (float 2^24)";
        const T near = T(4) * tiny;
        if (std::fabs(b - a) < near || sub(a) || sub(b) || std::fabs(o - a) < near || std::fabs(w - a) < near ||
            std::fabs(b - o) < near || std::fabs(b - w) < near)
            return "subnormal scale";
        return nullptr;
    };
    by_index([&](size_t i) { return qarvel_old::TruncNormPpf<T>(level[i], xs[i], bs[i]); },
             [&](size_t i) { return qarvel::TruncNormPpf<T>(level[i], xs[i], bs[i]); }, "TruncNormPpf", all / 10,
             ppf_explain);
    // subnormal probabilities (and a few normal ones near the smallest), on
    // intervals with a finite lower bound at 0 or at the points' values
    {
        std::vector<T> q_sub(all / 10);
        std::uniform_int_distribution<typename Bits<T>::U> sub(1, (typename Bits<T>::U(1) << (Bits<T>::mbits + 2)));
        for (auto& q : q_sub) q = frombits<T>(sub(g));
        auto sub_explain = [&](size_t i, T o, T w) -> const char* {
            return (q_sub[i] < tiny) ? "q below 4 times the smallest normal" : ppf_explain(i, o, w);
        };
        by_index([&](size_t i) { return qarvel_old::TruncNormPpf<T>(q_sub[i], xs[i], bs[i]); },
                 [&](size_t i) { return qarvel::TruncNormPpf<T>(q_sub[i], xs[i], bs[i]); }, "TruncNormPpf small q",
                 q_sub.size(), sub_explain);
    }
    // the kernels in a normal's units at loc = 0, scale = 1: the
    // standardised ones of REV
    const std::pair<F3, T (*)(T, T, T, T, T)> units[] = {
        {qarvel_old::TruncNormCdf<T>, qarvel::TruncNormCdfLoc<T>},
        {qarvel_old::TruncNormSf<T>, qarvel::TruncNormSfLoc<T>},
        {qarvel_old::TruncNormLogCdf<T>, qarvel::TruncNormLogCdfLoc<T>},
        {qarvel_old::TruncNormLogSf<T>, qarvel::TruncNormLogSfLoc<T>}};
    for (int k = 0; k < 4; ++k) {
        F3 fo = units[k].first;
        auto fn = units[k].second;
        by_index([&, fo](size_t i) { return fo(inside[i], xs[i], bs[i]); },
                 [&, fn](size_t i) { return fn(inside[i], xs[i], bs[i], T(0), T(1)); },
                 std::string(dist_names[k]) + "Loc(0, 1)", all, narrow_part);
    }
    by_index([&](size_t i) { return qarvel_old::TruncNormPpf<T>(level[i], xs[i], bs[i]); },
             [&](size_t i) { return qarvel::TruncNormPpfLoc<T>(level[i], xs[i], bs[i], T(0), T(1)); },
             "TruncNormPpfLoc(0, 1)", all / 10, ppf_explain);
#endif
    if (sizeof(T) == 8) {
        // draws: the old and the new kernel from two copies of one uniform
        // stream, on every interval (the standardised kernel, and the one in
        // a normal's units at loc = 0, scale = 1), compared draw by draw
        struct Stream {
            std::mt19937_64 g;
            static double next(void* s) {
                return (static_cast<Stream*>(s)->g() >> 11) * (1.0 / 9007199254740992.0);
            }
        };
        for (int loc_form = 0; loc_form < 2; ++loc_form) {
            Stream so{std::mt19937_64(7)}, sn{std::mt19937_64(7)};
            qarvel_old::UniformSource uo{&so, Stream::next};
            qarvel::UniformSource un{&sn, Stream::next};
            by_index([&](size_t i) { return (T)qarvel_old::TruncNormDraw(xs[i], bs[i], uo); },
                     [&](size_t i) {
                         return (T)(loc_form ? qarvel::TruncNormDrawLoc(xs[i], bs[i], 0.0, 1.0, un)
                                             : qarvel::TruncNormDraw(xs[i], bs[i], un));
                     },
                     loc_form ? "TruncNormDrawLoc(0, 1)" : "TruncNormDraw", all / 10);
        }
    }
}

// The functions the comparisons above cover, by the list's names; every
// other function of both lists is compared by walk_lists (the kernels in a
// normal's own units, above at loc = 0 and scale = 1 only, there at any).
const char* const kCompared[] = {
    "ufuncs.millsratio", "ufuncs.millsratio_d1", "ufuncs.millsratio_d3", "ufuncs.millsratio_rel_below1",
    "ufuncs.millsratio_dd", "ufuncs.millsratio_dd_cf", "ufuncs.logrel", "ufuncs.powrel", "normal.log_cdf",
    "normal.inv_mills", "normal.inv_mills_delta", "truncnorm.log_mass", "truncnorm.mean", "truncnorm.var",
    "truncnorm.log_mass_grad", "truncnorm._moments", "truncnorm._cdf", "truncnorm._sf", "truncnorm._log_cdf",
    "truncnorm._log_sf", "truncnorm._ppf"};

#ifdef OLD_HAS_LIST
// A function of both lists, old entry against new, on n tuples of the
// points: argument j of tuple i is point (i P_j + Q_j) mod m; every other
// tuple has its arguments after the first next to it (a relative step of
// 10^-k, k from 0 to 16: narrow intervals, points near bounds); integer
// parameters cycle through small values.
template <typename T, int NIn, int NOut, unsigned Ints>
void compare_listed(const char* name, const void* fold, const void* fnew, const std::vector<T>& xs,
                    const char* tname, std::mt19937_64& g) {
    static const size_t P[] = {1, 7919, 31, 101, 13, 53, 211, 3}, Q[] = {0, 13, 7, 3, 5, 11, 17, 19};
    static const int params[] = {-5, -1, 0, 1, 2, 3, 4, 6, 8, 12, 40};
    std::uniform_int_distribution<int> k17(0, 16);
    const size_t m = xs.size();
    T x[NIn], ro[NOut], rn[NOut];
    int k[NIn];
    size_t same = 0, other = 0, n = 0;
    for (size_t i = 0; i < m; ++i) {
        for (int j = 0; j < NIn; ++j) {
            x[j] = xs[(i * P[j % 8] + Q[j % 8]) % m];
            if (i % 2 && j > 0)
                x[j] = static_cast<T>(double(x[0]) + std::fmax(std::fabs(double(x[0])), 1.0) *
                                                         ((g() & 1) ? 1 : -1) * std::pow(10.0, -k17(g)));
            k[j] = params[(i + j) % 11];
        }
        qarvel::Invoke<T, NIn, NOut, Ints>(fold, x, k, ro);
        qarvel::Invoke<T, NIn, NOut, Ints>(fnew, x, k, rn);
        for (int j = 0; j < NOut; ++j, ++n) {
            if (tobits(ro[j]) == tobits(rn[j])) { ++same; continue; }
            if (other++ < 10)
                std::printf("  DIFF %s<%s>(tuple %zu, first %.17g): old %.17g new %.17g\n", name, tname, i,
                            (double)x[0], (double)ro[j], (double)rn[j]);
        }
    }
    std::printf("%-30s %-6s points %9zu  bit-identical %9zu  other %zu\n", name, tname, n, same, other);
}

template <typename T> void walk_lists(const char* tname, size_t n, uint64_t seed) {
    std::mt19937_64 g(seed);
    const std::vector<T> xs = points<T>(n, g);
    int count_old = 0;
    const qarvel_Function* old_rows = old_qarvel_Functions(&count_old);
#define COMPARE_LISTED(mod, fn, Kernel, nin, nout, bits, Domain, lanes, in_names, out_names, also)              \
    {                                                                                                           \
        const std::string qualified = #mod "." #fn;                                                             \
        bool compared = false;                                                                                  \
        for (const char* c : kCompared) compared |= qualified == c;                                             \
        for (int r = 0; r < count_old && !compared; ++r) {                                                      \
            const qarvel_Function& o = old_rows[r];                                                             \
            if (qualified != std::string(o.module) + "." + o.name) continue;                                    \
            if (o.n_in != nin || o.n_out != nout || o.int_inputs != bits) break;                                \
            compare_listed<T, nin, nout, bits>(                                                                 \
                qualified.c_str(), sizeof(T) == 4 ? o.float_entry : o.double_entry,                             \
                reinterpret_cast<const void*>(static_cast<qarvel::KernelType<T, nin, nout, bits>>(              \
                    &qarvel::Kernel<T>)),                                                                       \
                xs, tname, g);                                                                                  \
        }                                                                                                       \
    }
    QARVEL_FUNCTIONS(COMPARE_LISTED)
#undef COMPARE_LISTED
}
#endif

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    run<double>("double", n, 20261212);
    run<float>("float", n, 20261213);
#ifdef OLD_HAS_LIST
    walk_lists<double>("double", n, 20261214);
    walk_lists<float>("float", n, 20261215);
#endif
}
