// Driver of tools/compare_mills_builds.sh: the Mills kernels of an earlier
// commit (namespace renamed to qarvel_old) against those of the tree, bit for
// bit, float and double.  Points: special values; 2000 neighbours on each
// side of every switch point, guard, overflow edge and normal/subnormal edge
// of the results, of either sign and in either type, with a cloud of 20000
// within 1e-3 relative; then random magnitudes over the whole exponent range,
// uniform points in [-40, 40] ([-14, 14] in float), log-uniform ones in
// [1e-3, 1e5], powers-of-two scales from 2^100 (2^10) up, and any bit
// pattern.  A change counts as a fix only where the old result was 0, inf or
// NaN and the new one is finite and nonzero.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "mills.hpp"

namespace qarvel_old {
template <typename T> T MillsRatio(T x);
template <typename T> T MillsRatioDeriv1(T x);
template <typename T> T MillsRatioDeriv3(T x);
template <typename T> T MillsRatioRel_below1(T x);
template <typename T> T MillsRatio_CF(T x_or_u, int n, int d);
}  // namespace qarvel_old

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
    // special values
    T sp[] = {T(0), -T(0), inf, -inf, std::numeric_limits<T>::quiet_NaN(),
              std::numeric_limits<T>::max(), -std::numeric_limits<T>::max(),
              std::numeric_limits<T>::min(), std::numeric_limits<T>::denorm_min(),
              -std::numeric_limits<T>::denorm_min(), T(1), T(-1)};
    for (T v : sp) xs.push_back(v);
    // switch points and guards of every kernel (both types), and the
    // negative cutoffs; 2000 neighbours each side plus a relative cloud
    double sw[] = {0.0, 1.0 / 12, 0.5, 1.0, 2.5, 9.5, 11.4, 11.5, 14.5, 15.1, 17.1, 21.2, 24.1,
                   25.4, 41.0, 50.5, 59.3, 165.0, 210.0, 548.0, 12800.0, 17300.0, 6.7e7,
                   4294967296.0, 1.157920892373162e77, 1.3407807929942596e154,
                   9.223372036854775808e18, 6.7e153, 1.28e77, 1.1e81, 3e161, 2.4e11, 1.7e38,
                   37.67712072049519, 37.556302617538, 37.3630721206641, 37.65,
                   13.320874214172363, 13.25, 13.05, 12.65, 1.25, 0.0392};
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
            // beyond the depth-2 / depth-4 thresholds up to the overflow of u
            double lo = sizeof(T) == 8 ? 100.0 : 10.0, hi = sizeof(T) == 8 ? 1023.0 : 127.0;
            v = static_cast<T>(std::ldexp(1.0 + uni(g), static_cast<int>(lo + (hi - lo) * uni(g))));
        } else {
            v = frombits<T>(anybits(g));  // any bit pattern, NaNs included
        }
        xs.push_back(v);
    }
    return xs;
}

struct Count { size_t n = 0, same = 0, fixed = 0, other = 0; };

template <typename T, typename F, typename G>
Count compare(const std::vector<T>& xs, F fold, G fnew, const char* name, const char* tname) {
    Count c;
    int shown = 0;
    for (T x : xs) {
        T a = fold(x), b = fnew(x);
        ++c.n;
        if (tobits(a) == tobits(b)) { ++c.same; continue; }
        if ((a == T(0) || std::isinf(a) || std::isnan(a)) && std::isfinite(b) && b != T(0)) {
            ++c.fixed;
            continue;
        }
        ++c.other;
        if (shown++ < 10) std::printf("  DIFF %s<%s>(%.17g): old %.17g new %.17g\n", name, tname,
                                      (double)x, (double)a, (double)b);
    }
    std::printf("%-22s %-6s points %zu  bit-identical %zu  changed from 0/inf/NaN %zu  other %zu\n",
                name, tname, c.n, c.same, c.fixed, c.other);
    return c;
}

template <typename T> void run(const char* tname, size_t n, uint64_t seed) {
    std::mt19937_64 g(seed);
    std::vector<T> xs = points<T>(n, g);
    compare(xs, qarvel_old::MillsRatio<T>, qarvel::MillsRatio<T>, "MillsRatio", tname);
    compare(xs, qarvel_old::MillsRatioDeriv1<T>, qarvel::MillsRatioDeriv1<T>, "MillsRatioDeriv1", tname);
    compare(xs, qarvel_old::MillsRatioDeriv3<T>, qarvel::MillsRatioDeriv3<T>, "MillsRatioDeriv3", tname);
    // the relative function: its contract is [0, 1]; compare there and a
    // little around it (row clamp), with |x| of the sample folded in
    std::vector<T> rel;
    std::uniform_real_distribution<double> uni(-0.1, 1.1);
    for (size_t k = 0; k < xs.size(); ++k)
        rel.push_back((k % 2) ? static_cast<T>(uni(g)) : (std::fabs(xs[k]) <= T(1) ? std::fabs(xs[k]) : T(uni(g))));
    compare(rel, qarvel_old::MillsRatioRel_below1<T>, qarvel::MillsRatioRel_below1<T>,
            "MillsRatioRel_below1", tname);
    // the continued fraction: every even depth, and unlisted ones, each d
    int depths[] = {2, 4, 6, 8, 10, 12, 0, 1, 3, 13, -2};
    int ds[] = {0, 1, 3, 2, -1};
    size_t total = 0, same = 0, fixed = 0, other = 0;
    for (int n2 : depths)
        for (int d : ds) {
            size_t m = (n2 >= 2 && n2 <= 12 && n2 % 2 == 0 && d <= 3 && d >= 0 && d != 2) ? xs.size() / 4
                                                                                       : xs.size() / 40;
            std::vector<T> sub(xs.begin(), xs.begin() + m);
            char name[64];
            std::snprintf(name, sizeof name, "MillsRatio_CF n=%d d=%d", n2, d);
            Count c = compare(sub, [=](T v) { return qarvel_old::MillsRatio_CF<T>(v, n2, d); },
                              [=](T v) { return qarvel::MillsRatio_CF<T>(v, n2, d); }, name, tname);
            total += c.n; same += c.same; fixed += c.fixed; other += c.other;
        }
    std::printf("%-22s %-6s points %zu  bit-identical %zu  changed from 0/inf/NaN %zu  other %zu\n",
                "MillsRatio_CF (all)", tname, total, same, fixed, other);
}

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    run<double>("double", n, 20261212);
    run<float>("float", n, 20261213);
}
