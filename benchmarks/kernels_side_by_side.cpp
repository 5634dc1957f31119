// Driver of kernels_side_by_side.sh: the divided-difference kernels of
// several builds (namespaces qarvel_r0, qarvel_r1, ...) timed on the same
// inputs in one run.  Every call below runs over 10^6 points, in blocks of
// 10^4; each block is timed for each build in turn within each of 7
// repeats, so that a change of load hits all builds alike, and the best
// repeat of each block counts.  Printed: ns per element (the sum of the
// blocks' best times over 10^6), and the ratio of each build's time to the
// first build's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#define DECLARE(ns)                                                          \
    namespace ns {                                                           \
    template <typename T> T MillsRatioDiff(T x, T dx, int theta);           \
    template <typename T> T MillsRatioDiff_CF(T x, T dx, int n_terms);      \
    template <typename T> T MillsRatio(T x);                                \
    template <typename T> T R2(T x, T, int) { return MillsRatio(x); }       \
    }
DECLARE(qarvel_r0)
DECLARE(qarvel_r1)
DECLARE(qarvel_r2)
DECLARE(qarvel_r3)

#ifndef NREV
#define NREV 3
#endif

namespace {

template <typename T> struct Kernels {
    T (*dd)(T, T, int);
    T (*cf)(T, T, int);
    T (*r)(T, T, int);   // R(x), for reference
};

template <typename T> std::vector<Kernels<T>> kernels() {
    std::vector<Kernels<T>> k = {{qarvel_r0::MillsRatioDiff<T>, qarvel_r0::MillsRatioDiff_CF<T>, qarvel_r0::R2<T>}
#if NREV > 1
                                 , {qarvel_r1::MillsRatioDiff<T>, qarvel_r1::MillsRatioDiff_CF<T>, qarvel_r1::R2<T>}
#endif
#if NREV > 2
                                 , {qarvel_r2::MillsRatioDiff<T>, qarvel_r2::MillsRatioDiff_CF<T>, qarvel_r2::R2<T>}
#endif
#if NREV > 3
                                 , {qarvel_r3::MillsRatioDiff<T>, qarvel_r3::MillsRatioDiff_CF<T>, qarvel_r3::R2<T>}
#endif
    };
    return k;
}

constexpr size_t N = 1000000;
constexpr size_t B = 10000;   // block (see run)
constexpr int REPEAT = 7;

struct Case {
    std::string call;
    int kind;            // 0 MillsRatioDiff, 1 MillsRatioDiff_CF, 2 MillsRatio
    int param;           // depth or theta
    double lo, hi;       // x uniform in [lo, hi]
    double rel, shift;   // dx = rel (x + shift)
    double dlo, dhi;     // or, where rel == 0, dx uniform in [dlo, dhi]
};

template <typename T> void run(const char* tname, const std::vector<std::string>& names) {
    std::vector<Case> cases;
    for (int depth : {0, 1, 2, 3, 4, 6, 8, 12, 16})
        cases.push_back({"dd_cf(x, 1e-3 (x + 1.25), " + std::to_string(depth) + "), x in [21.5, 41]", 1,
                         depth, 21.5, 41, 1e-3, 1.25, 0, 0});
    cases.push_back({"dd_cf(x, 0.01 x, 4), x in [25, 1000]", 1, 4, 25, 1000, 0.01, 0, 0, 0});
    const double dd_ranges[][2] = {{21.5, 41}, {41, 165}, {165, 1000}, {21.5, 1000}, {1000, 12800},
                                   {12800, 1e6}};
    for (auto& r : dd_ranges)
        cases.push_back({"dd(x, 1e-3 (x + 1.25)), x in [" + std::to_string(int(r[0] == 21.5 ? 21 : r[0])) +
                             (r[0] == 21.5 ? ".5" : "") + ", " + std::to_string(long(r[1])) + "]",
                         0, 1, r[0], r[1], 1e-3, 1.25, 0, 0});
    cases.push_back({"dd(x, 0.01 x), x in [25, 1000] (CF)", 0, 1, 25, 1000, 0.01, 0, 0, 0});
    cases.push_back({"dd(x, 0.01 (x + 1.25)), x in [0, 20] (series)", 0, 1, 0, 20, 0.01, 1.25, 0, 0});
    cases.push_back({"dd(x, dx), x in [0, 20], dx in [1, 2] (direct)", 0, 1, 0, 20, 0, 0, 1, 2});
    cases.push_back({"dd(x, dx, -1), x in [-5, 5], dx in [0.1, 1] (sum)", 0, -1, -5, 5, 0, 0, 0.1, 1});
    cases.push_back({"dd(x, dx), x in [-30, -1.25], dx in [1, 2] (direct)", 0, 1, -30, -1.25, 0, 0, 1, 2});

    cases.push_back({"R(x), x in [-2, 22] (reference)", 2, 0, -2, 22, 0, 0, 0, 0});
    cases.push_back({"R(x), x in [-32, 3.75] (reference)", 2, 0, -32, 3.75, 0, 0, 0, 0});
    auto ks = kernels<T>();
    std::printf("\n%s: ns per element, best of %d per block of 10^4, 10^6 points; (ratio to %s)\n", tname, REPEAT,
                names[0].c_str());
    std::printf("%-52s", "call");
    for (auto& n : names) std::printf(" %16s", n.c_str());
    std::printf("\n");
    std::mt19937_64 g(20261212);
    std::vector<T> x(N), dx(N), out(N);
    const char* only = std::getenv("ONLY");   // run only the calls that contain this text
    for (const Case& c : cases) {
        if (only && c.call.find(only) == std::string::npos) continue;
        std::uniform_real_distribution<double> ux(c.lo, c.hi), ud(c.dlo, c.dhi);
        for (size_t i = 0; i < N; ++i) {
            double v = ux(g);
            x[i] = T(v);
            dx[i] = T(c.rel != 0 ? c.rel * (v + c.shift) : ud(g));
        }
        // Blocks of B points, each timed REPEAT times per build, builds
        // interleaved; the best time of each block counts.  On a shared
        // machine a block of 10^4 points is short enough that one of the
        // repeats usually runs undisturbed.
        std::vector<double> best(ks.size(), 0.0);
        for (size_t s0 = 0; s0 < N; s0 += B) {
            std::vector<double> bb(ks.size(), 1e300);
            for (int r = 0; r <= REPEAT; ++r) {   // repeat 0 warms up
                for (size_t j = 0; j < ks.size(); ++j) {
                    T (*f)(T, T, int) = c.kind == 1 ? ks[j].cf : c.kind == 2 ? ks[j].r : ks[j].dd;
                    const T* px = x.data() + s0;
                    const T* pd = dx.data() + s0;
                    T* po = out.data() + s0;
                    int p = c.param;
                    auto t0 = std::chrono::steady_clock::now();
                    for (size_t i = 0; i < B; ++i) po[i] = f(px[i], pd[i], p);
                    auto t1 = std::chrono::steady_clock::now();
                    if (r > 0) bb[j] = std::min(bb[j], std::chrono::duration<double>(t1 - t0).count());
                }
            }
            for (size_t j = 0; j < ks.size(); ++j) best[j] += bb[j];
        }
        std::printf("%-52s", c.call.c_str());
        for (size_t j = 0; j < ks.size(); ++j) {
            char cell[40];
            std::snprintf(cell, sizeof cell, "%.1f (%.2f)", best[j] / N * 1e9, best[j] / best[0]);
            std::printf(" %16s", cell);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names(argv + 1, argv + argc);
    names.resize(NREV, "?");
    run<double>("double", names);
    run<float>("float", names);
}
