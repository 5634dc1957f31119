// Runs every kernel, float and double, over hostile inputs: signed zeros,
// subnormals, infinities, NaN, the largest values, every switch point with
// its neighbours, random sweeps of each regime and random bit patterns, and
// the integer parameters at their extremes; the truncated normal's kernels
// on pairs of them, in both orders, and its draws.  Then every inner loop
// of the ufuncs, each with a kernel of its signature, over the same inputs:
// every pair of inputs over every pair of strides (positive, negative,
// zero), each operand in a buffer of exactly the size its elements span,
// the output in place, behind an input, and as a reduction's accumulator,
// checking each result against the kernel and the floating-point flags each
// call leaves.  Built with AddressSanitizer and UndefinedBehaviorSanitizer
// (float-cast-overflow included), aborting on the first report; prints the
// number of kernel calls made when every call returned and every check held.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include <cfenv>
#include <cstdlib>

#include "_kernels/mills.hpp"
#include "_kernels/mills_simd.hpp"
#include "_kernels/normal.hpp"
#include "_kernels/relmeans.hpp"
#include "_kernels/symdiff.hpp"
#include "_kernels/truncnorm.hpp"
#include "_kernels/truncnorm_rvs.hpp"
#include "_ufunc_loops.hpp"

namespace {

volatile double sink_d;
volatile float sink_f;
unsigned long long calls = 0;

void consume(double v) { sink_d = v; ++calls; }
void consume(float v) { sink_f = v; ++calls; }

// xorshift64*: reproducible random numbers without the standard library's
// distributions (whose output varies between implementations).
uint64_t state = 0x9E3779B97F4A7C15ull;
uint64_t next_u64() {
    state ^= state >> 12; state ^= state << 25; state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}
double uniform(double lo, double hi) { return lo + (hi - lo) * ((next_u64() >> 11) * 0x1.0p-53); }

template <typename T> T from_bits(uint64_t b) {
    T v;
    if constexpr (sizeof(T) == 8) { std::memcpy(&v, &b, 8); }
    else { uint32_t w = static_cast<uint32_t>(b); std::memcpy(&v, &w, 4); }
    return v;
}

// Switch points and table-row boundaries of the kernels.
const double kSwitches[] = {
    -37.67712072049519, -37.556302617538, -37.3630721206641, -13.320874214172363, -13.25, -1.0 / 12,
    0.0, 1.0 / 12, 0.5, 1.0, 34.5 / 31, 9.5, 11.4, 11.5, 13.5, 14.5, 15.1, 97.0 / 6, 17.1, 18.375,
    21.2, 24.1, 25.4, 31.5, 41.0, 50.5, 59.3, 165.0, 210.0, 548.0, 6150.0, 12800.0, 17300.0,
    4294967296.0, 6.7e7, 2.376e51, 1.157920892373162e77, 1.3407807929942596e154,
};

// The inputs of one type: specials, switch points with neighbours, sweeps.
template <typename T> std::vector<T> inputs() {
    using L = std::numeric_limits<T>;
    std::vector<T> v = {T(0), -T(0), L::denorm_min(), -L::denorm_min(), L::min(), -L::min(),
                        L::max(), L::lowest(), L::infinity(), -L::infinity(), L::quiet_NaN(),
                        -L::quiet_NaN(), L::signaling_NaN(), L::epsilon(), T(1), T(-1)};
    for (double s : kSwitches) {
        for (T t : {static_cast<T>(s), static_cast<T>(-s)}) {
            v.push_back(t);
            v.push_back(std::nextafter(t, L::infinity()));
            v.push_back(std::nextafter(t, -L::infinity()));
        }
    }
    const double ranges[][2] = {{-40, 0}, {0, 1}, {1, 9.5}, {9.5, 100}, {100, 1e4}, {-1, 1}};
    for (auto& r : ranges)
        for (int k = 0; k < 2000; ++k) v.push_back(static_cast<T>(uniform(r[0], r[1])));
    for (int k = 0; k < 2000; ++k) v.push_back(static_cast<T>(std::exp(uniform(-700, 700))));
    for (int k = 0; k < 4000; ++k) v.push_back(from_bits<T>(next_u64()));
    return v;
}

const int kInts[] = {INT_MIN, INT_MIN + 1, -1000, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                     11, 12, 13, 39, 40, 100, INT_MAX - 1, INT_MAX};

template <typename T> void run_mills() {
    std::vector<T> xs = inputs<T>();
    for (T x : xs) {
        consume(qarvel::MillsRatio(x));
        consume(qarvel::MillsRatioDeriv1(x));
        consume(qarvel::MillsRatioDeriv3(x));
        consume(qarvel::MillsRatioRel_below1(x));
    }
    for (size_t k = 0; k < xs.size(); k += 7)
        for (int n : kInts)
            for (int d : {INT_MIN, -1, 0, 1, 2, 3, 4, INT_MAX}) consume(qarvel::MillsRatio_CF(xs[k], n, d));
}

template <typename T> void run_symdiff() {
    std::vector<T> xs = inputs<T>();
    const size_t m = xs.size();
    for (size_t k = 0; k < m; ++k) {
        T x = xs[k], dx = xs[(k * 7919 + 13) % m];
        for (int theta : {INT_MIN, -1, 0, 1, INT_MAX}) consume(qarvel::MillsRatioDiff(x, dx, theta));
        for (int n : {INT_MIN, -3, 0, 1, 2, 4, 8, 40}) consume(qarvel::MillsRatioDiff_CF(x, dx, n));
    }
    // the largest depths, once: the loop must end (its members overflow long
    // before, or it gives up at a NaN)
    for (T x : {T(5), T(30), T(6150), std::numeric_limits<T>::quiet_NaN()}) {
        consume(qarvel::MillsRatioDiff_CF(x, T(0.1), INT_MAX));
        consume(qarvel::MillsRatioDiff_CF(x, T(0.1), INT_MIN));
    }
}

// log(1 + x)/x over the inputs, ((1 + x)^a - 1)/(a x) over pairs of them.
template <typename T> void run_relmeans() {
    std::vector<T> xs = inputs<T>();
    const size_t m = xs.size();
    for (size_t k = 0; k < m; ++k) {
        consume(qarvel::LogRel(xs[k]));
        consume(qarvel::PowRel(xs[k], xs[(k * 7919 + 13) % m]));
        consume(qarvel::PowRel(xs[(k * 7919 + 13) % m], xs[k]));
    }
}

template <typename T> void run_normal() {
    for (T x : inputs<T>()) {
        consume(qarvel::NormLogCdf(x));
        consume(qarvel::InvMills(x));
        consume(qarvel::InvMillsDelta(x));
    }
}

// The truncated normal on [a, b] for pairs of inputs, in both orders (a > b
// is outside every domain), with a point, a probability and a location and
// scale from the inputs too.
template <typename T> void run_truncnorm() {
    std::vector<T> xs = inputs<T>();
    const size_t m = xs.size();
    for (size_t k = 0; k < m; ++k) {
        const T u = xs[k], v = xs[(k * 7919 + 13) % m], x = xs[(k * 31 + 7) % m];
        const T q = k % 2 ? static_cast<T>(uniform(0, 1)) : xs[(k * 101 + 3) % m];
        for (auto ab : {std::make_pair(u, v), std::make_pair(v, u)}) {
            const T a = ab.first, b = ab.second;
            T r0, r1, r2;
            consume(qarvel::TruncNormLogMass(a, b));
            consume(qarvel::TruncNormMean(a, b));
            consume(qarvel::TruncNormVar(a, b));
            consume(qarvel::TruncNormMeanOffset(a, b));
            qarvel::TruncNormLogMassGrad(a, b, &r0, &r1);
            consume(r0 + r1);
            consume(qarvel::TruncNormCdf(x, a, b));
            consume(qarvel::TruncNormSf(x, a, b));
            consume(qarvel::TruncNormLogCdf(x, a, b));
            consume(qarvel::TruncNormLogSf(x, a, b));
            consume(qarvel::TruncNormPpf(q, a, b));
            qarvel::TruncNormMoments(a, b, x, std::fabs(q), &r0, &r1, &r2);
            consume(r0 + r1 + r2);
        }
    }
}

double uniform_source(void*) { return (next_u64() >> 11) * 0x1.0p-53; }

// Draws on intervals from pairs of inputs, every pair of strides of the two
// bounds (0: one bound for all).
void run_draws() {
    const std::vector<double> xs = inputs<double>();
    qarvel::UniformSource src{nullptr, &uniform_source};
    const std::ptrdiff_t n = 3000;
    std::vector<double> a(n), b(n), out(n);
    for (std::ptrdiff_t sa : {0, 1})
        for (std::ptrdiff_t sb : {0, 1}) {
            for (std::ptrdiff_t i = 0; i < n; ++i) {
                a[i] = xs[(i * 13 + sa * 7 + sb) % xs.size()];
                b[i] = xs[(i * 7919 + 5 * sa + 11 * sb) % xs.size()];
            }
            qarvel::TruncNormDrawMany(n, a.data(), sa, b.data(), sb, out.data(), src);
            for (double r : out) consume(r);
        }
}

// --- the ufunc loops ----------------------------------------------------------

void fail(const char* what, const char* loop, long long i) {
    std::fprintf(stderr, "ufunc loop check failed: %s, %s (element %lld)\n", loop, what, i);
    std::exit(1);
}

using Loop = void (*)(char**, const npy_intp*, const npy_intp*, void*);

// n elements of type V at a stride of `step` elements (negative: the first
// element is the last in memory; zero: one element for all), in a buffer of
// exactly the size they span.
template <typename V> struct Operand {
    std::vector<V> buf;
    char* base = nullptr;
    npy_intp step_bytes;
    Operand(npy_intp n, npy_intp step)
        : buf(n == 0 ? 0 : step == 0 ? 1 : (n - 1) * std::llabs(step) + 1),
          step_bytes(step * static_cast<npy_intp>(sizeof(V))) {
        if (n > 0) base = reinterpret_cast<char*>(buf.data()) + (step < 0 ? (n - 1) * -step_bytes : 0);
    }
    V& at(npy_intp i) { return *reinterpret_cast<V*>(base + i * step_bytes); }
};

template <typename T> bool same(T a, T b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Calls a loop with the flags cleared (or overflow set beforehand, which
// must survive), then checks the flags it leaves: invalid exactly when
// expected, none of overflow, underflow and divide-by-zero raised inside.
template <typename Call> void call_loop(const char* loop, Call call, bool expect_invalid, bool overflow_before) {
    std::feclearexcept(FE_ALL_EXCEPT);
    if (overflow_before) std::feraiseexcept(FE_OVERFLOW);
    call();
    const int f = std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_UNDERFLOW | FE_DIVBYZERO);
    if (bool(f & FE_INVALID) != expect_invalid) fail("invalid flag", loop, -1);
    if (bool(f & FE_OVERFLOW) != overflow_before) fail("overflow flag", loop, -1);
    if (f & (FE_UNDERFLOW | FE_DIVBYZERO)) fail("underflow or divide-by-zero flag", loop, -1);
    std::feclearexcept(FE_ALL_EXCEPT);
}

const npy_intp kSteps[] = {1, 3, -1, -2, 0};
const npy_intp kOutSteps[] = {1, -1, 2};

// The expected results of one element, r[0..NOut) = what the loop must
// store for the arguments x[0..NIn) (expect gives them, and whether the
// loop refuses the arguments as outside the domain); whether the element
// calls for the invalid flag: a NaN result from arguments none of which is
// NaN.
template <typename T, int NIn, int NOut, typename Expect> bool expected(Expect expect, const T* x, T* r) {
    expect(x, r);
    for (int j = 0; j < NIn; ++j)
        if (std::isnan(x[j])) return false;
    for (int j = 0; j < NOut; ++j)
        if (std::isnan(r[j])) return true;
    return false;
}

// Checks a loop of NIn inputs and NOut outputs of type T against expect:
// separate operands over 25 stride combinations, chosen so that every pair
// of inputs meets every pair of strides (orthogonal Latin squares: input j
// takes kSteps[(c + j (c / 5)) % 5]); then, for each input, output 0 in
// place of it, and output 0 in one buffer behind it (NumPy passes
// out=b[:-k] for the argument b[k:], and out=b[:m] for b[k::2], as they
// are: each argument is read before a result overwrites it, and the flag
// judges the arguments as they were); and for two inputs and one output,
// output 0 as the accumulator of a reduction (stride 0, the first input
// too), so that element i takes the result of element i - 1.
template <typename T, int NIn, int NOut, typename Expect>
void check_loop(const char* name, Loop loop, void* data, Expect expect, const std::vector<T>& xs) {
    static int round = 0;
    const size_t m = xs.size();
    auto arg = [&](npy_intp i, int j) { return xs[(i * (31 + 70 * j) + round * 7 + j * 1237) % m]; };
    T x[NIn], r[NOut];
    // The arguments of element i of n, into x: the inputs in turn or, when
    // clean, only those whose results are all numbers, except for one
    // element in the last block whose result is the kernel's own NaN from
    // arguments none of which is NaN and none refused, so that the flag
    // depends on that element alone and on the loop's look at the results
    // (where the kernel makes no such NaN, any NaN there).
    size_t next = 0;
    bool nan_maker = true;  // until a search over every input finds none
    auto element = [&](npy_intp i, npy_intp n, bool clean, int salt) {
        T y[NOut];
        const size_t start = next;
        for (;;) {
            ++next;
            for (int j = 0; j < NIn; ++j) x[j] = arg(npy_intp(next) + salt, j);
            if (!clean) return;
            if (next - start > 2 * m) {
                nan_maker = false;
                return;
            }
            if (i == n - 3 && !nan_maker) return;
            bool nan_arg = false, nan_result = false;
            const bool refused = expect(x, y);
            for (int j = 0; j < NIn; ++j) nan_arg |= std::isnan(x[j]);
            for (int j = 0; j < NOut; ++j) nan_result |= std::isnan(y[j]);
            if (i == n - 3 ? nan_result && !nan_arg && !refused : !nan_result && !nan_arg) return;
        }
    };
    for (npy_intp n : {npy_intp(0), npy_intp(1), npy_intp(7), npy_intp(400)}) {
        for (int c = 0; c < 25; ++c, ++round) {
            std::vector<Operand<T>> in, out;
            for (int j = 0; j < NIn; ++j) in.emplace_back(n, kSteps[(c + j * (c / 5)) % 5]);
            for (int j = 0; j < NOut; ++j) out.emplace_back(n, kOutSteps[(c + j) % 3]);
            std::vector<T> want(n * NOut);
            bool invalid = false, clean = n > 7;
            for (int j = 0; j < NIn; ++j) clean &= in[j].step_bytes != 0;
            for (npy_intp i = 0; i < n; ++i) {
                if (clean) {
                    element(i, n, c % 2 == 0, c);
                    for (int j = 0; j < NIn; ++j) in[j].at(i) = x[j];
                } else {
                    for (int j = 0; j < NIn; ++j) x[j] = in[j].at(i) = in[j].step_bytes == 0 && i > 0 ? in[j].at(0) : arg(i, j);
                }
                invalid |= expected<T, NIn, NOut>(expect, x, &want[i * NOut]);
            }
            char* args[NIn + NOut];
            npy_intp steps[NIn + NOut];
            for (int j = 0; j < NIn; ++j) args[j] = in[j].base, steps[j] = in[j].step_bytes;
            for (int j = 0; j < NOut; ++j) args[NIn + j] = out[j].base, steps[NIn + j] = out[j].step_bytes;
            call_loop(name, [&] { loop(args, &n, steps, data); }, invalid, round % 2 == 0);
            for (npy_intp i = 0; i < n; ++i)
                for (int j = 0; j < NOut; ++j) {
                    if (!same(out[j].at(i), want[i * NOut + j])) fail("result", name, i);
                    ++calls;
                }
        }
    }
    for (npy_intp n : {npy_intp(7), npy_intp(2500)}) {
        for (int t = 0; t < NIn; ++t)
        for (bool clean : {false, true}) {
            // output 0 in place of input t, over more than one block of the
            // buffered path
            std::vector<Operand<T>> in, out;
            for (int j = 0; j < NIn; ++j) in.emplace_back(n, 1);
            for (int j = 1; j < NOut; ++j) out.emplace_back(n, 1);
            std::vector<T> want(n * NOut);
            bool invalid = false;
            for (npy_intp i = 0; i < n; ++i) {
                element(i, n, clean, 17 + t);
                for (int j = 0; j < NIn; ++j) in[j].at(i) = x[j];
                invalid |= expected<T, NIn, NOut>(expect, x, &want[i * NOut]);
            }
            char* args[NIn + NOut];
            npy_intp steps[NIn + NOut];
            for (int j = 0; j < NIn; ++j) args[j] = in[j].base, steps[j] = in[j].step_bytes;
            args[NIn] = in[t].base, steps[NIn] = in[t].step_bytes;
            for (int j = 1; j < NOut; ++j) args[NIn + j] = out[j - 1].base, steps[NIn + j] = out[j - 1].step_bytes;
            call_loop(name, [&] { loop(args, &n, steps, data); }, invalid, false);
            for (npy_intp i = 0; i < n; ++i) {
                if (!same(in[t].at(i), want[i * NOut])) fail("result in place", name, i);
                for (int j = 1; j < NOut; ++j)
                    if (!same(out[j - 1].at(i), want[i * NOut + j])) fail("result beside one in place", name, i);
                ++calls;
            }
        }
        // output 0 behind input t in one buffer
        for (int t = 0; t < NIn; ++t) {
            for (npy_intp shift : {npy_intp(1), npy_intp(3)}) {
                for (npy_intp si : {npy_intp(1), npy_intp(2)}) {
                    const bool clean = si == 2;
                    std::vector<T> buf(shift + (n - 1) * si + 1);
                    for (size_t k = 0; k < buf.size(); ++k) buf[k] = arg(k + shift + si, t);
                    std::vector<Operand<T>> in, out;
                    for (int j = 0; j < NIn; ++j) in.emplace_back(j == t ? 0 : n, 1);
                    for (int j = 1; j < NOut; ++j) out.emplace_back(n, -1);
                    std::vector<T> want(n * NOut);
                    bool invalid = false;
                    for (npy_intp i = 0; i < n; ++i) {
                        element(i, n, clean, int(shift));
                        buf[shift + i * si] = x[t];
                        for (int j = 0; j < NIn; ++j)
                            if (j != t) in[j].at(i) = x[j];
                        invalid |= expected<T, NIn, NOut>(expect, x, &want[i * NOut]);
                    }
                    char* args[NIn + NOut];
                    npy_intp steps[NIn + NOut];
                    for (int j = 0; j < NIn; ++j) args[j] = in[j].base, steps[j] = in[j].step_bytes;
                    args[t] = reinterpret_cast<char*>(buf.data() + shift), steps[t] = si * npy_intp(sizeof(T));
                    args[NIn] = reinterpret_cast<char*>(buf.data()), steps[NIn] = npy_intp(sizeof(T));
                    for (int j = 1; j < NOut; ++j) args[NIn + j] = out[j - 1].base, steps[NIn + j] = out[j - 1].step_bytes;
                    call_loop(name, [&] { loop(args, &n, steps, data); }, invalid, false);
                    for (npy_intp i = 0; i < n; ++i) {
                        if (!same(buf[i], want[i * NOut])) fail("result, out= behind the input", name, i);
                        for (int j = 1; j < NOut; ++j)
                            if (!same(out[j - 1].at(i), want[i * NOut + j])) fail("result beside one behind", name, i);
                        ++calls;
                    }
                }
            }
        }
        // a reduction
        if constexpr (NIn == 2 && NOut == 1) {
            for (int from : {0, 1}) {
                Operand<T> b(n, 1);
                for (npy_intp i = 0; i < n; ++i) b.at(i) = from ? arg(i, 1) : static_cast<T>(uniform(-0.9, 2.0));
                T acc = from ? xs[round % m] : T(0.5), start = acc;
                bool invalid = false;
                for (npy_intp i = 0; i < n; ++i) {
                    x[0] = acc, x[1] = b.at(i);
                    invalid |= expected<T, 2, 1>(expect, x, r);
                    acc = r[0];
                }
                T cell = start;
                char* args[3] = {reinterpret_cast<char*>(&cell), b.base, reinterpret_cast<char*>(&cell)};
                npy_intp steps[3] = {0, b.step_bytes, 0};
                call_loop(name, [&] { loop(args, &n, steps, data); }, invalid, false);
                if (!same(cell, acc)) fail("reduction", name, n);
                ++calls;
                ++round;
            }
        }
    }
}

// One-argument kernels in their loops: expected K(x) in the domain, NaN
// outside it.
template <typename T, bool (*InDomain)(T)> void check_unary(const char* name, Loop loop, T (*K)(T),
                                                            const std::vector<T>& xs) {
    check_loop<T, 1, 1>(name, loop, reinterpret_cast<void*>(K), [K](const T* x, T* r) {
        r[0] = InDomain(x[0]) ? K(x[0]) : std::numeric_limits<T>::quiet_NaN();
        return !InDomain(x[0]);
    }, xs);
}

template <typename T, bool (*InDomain)(T, T)> void check_binary(const char* name, T (*K)(T, T),
                                                                const std::vector<T>& xs) {
    check_loop<T, 2, 1>(name, &qarvel::ufunc::Binary<T, InDomain>, reinterpret_cast<void*>(K),
                        [K](const T* x, T* r) {
                            r[0] = InDomain(x[0], x[1]) ? K(x[0], x[1]) : std::numeric_limits<T>::quiet_NaN();
                            return !InDomain(x[0], x[1]);
                        }, xs);
}

template <typename T, bool (*InDomain)(T, T, T)> void check_ternary(const char* name, T (*K)(T, T, T),
                                                                    const std::vector<T>& xs) {
    check_loop<T, 3, 1>(name, &qarvel::ufunc::Ternary<T, InDomain>, reinterpret_cast<void*>(K),
                        [K](const T* x, T* r) {
                            r[0] = InDomain(x[0], x[1], x[2]) ? K(x[0], x[1], x[2])
                                                              : std::numeric_limits<T>::quiet_NaN();
                            return !InDomain(x[0], x[1], x[2]);
                        }, xs);
}

template <typename T> void check_two_out(const char* name, void (*K)(T, T, T*, T*), const std::vector<T>& xs) {
    using qarvel::ufunc::Ordered;
    check_loop<T, 2, 2>(name, &qarvel::ufunc::BinaryTwoOut<T, Ordered<T>>, reinterpret_cast<void*>(K),
                        [K](const T* x, T* r) {
                            if (Ordered(x[0], x[1])) K(x[0], x[1], r, r + 1);
                            else r[0] = r[1] = std::numeric_limits<T>::quiet_NaN();
                            return !Ordered(x[0], x[1]);
                        }, xs);
}

template <typename T>
void check_three_out(const char* name, void (*K)(T, T, T, T, T*, T*, T*), const std::vector<T>& xs) {
    using qarvel::ufunc::NormalOnInterval;
    check_loop<T, 4, 3>(name, &qarvel::ufunc::QuaternaryThreeOut<T, NormalOnInterval<T>>, reinterpret_cast<void*>(K),
                        [K](const T* x, T* r) {
                            const bool in = NormalOnInterval(x[0], x[1], x[2], x[3]);
                            if (in) K(x[0], x[1], x[2], x[3], r, r + 1, r + 2);
                            else r[0] = r[1] = r[2] = std::numeric_limits<T>::quiet_NaN();
                            return !in;
                        }, xs);
}

// A divided-difference loop: x, dx and an int64 parameter, which gives NaN
// (and the invalid flag, unless x or dx is NaN) beyond the int range.  ks
// are the parameters to cycle through, dx_steps the strides of dx (the
// vector loops take contiguous or one-value operands and a parameter of
// stride 0 only, and the scalar loop everything else).
using LoopFn = void (*)(char**, const npy_intp*, const npy_intp*, void*);
template <typename T, size_t NK>
void check_dd_loop(const char* name, LoopFn loop, T (*K)(T, T, int), const std::vector<T>& xs,
                   const std::int64_t (&ks)[NK], std::initializer_list<npy_intp> dx_steps) {
    int round = 0;
    for (npy_intp n : {npy_intp(0), npy_intp(5), npy_intp(300)}) {
        for (npy_intp s0 : kSteps) {
            for (npy_intp s2 : kSteps) {
              for (npy_intp s1 : dx_steps) {
                Operand<T> x(n, s0), dx(n, s1), out(n, 1);
                Operand<std::int64_t> k(n, s2);
                for (npy_intp i = 0; i < n; ++i) {
                    x.at(i) = s0 == 0 && i > 0 ? x.at(0) : xs[(i * 13 + round) % xs.size()];
                    dx.at(i) = s1 == 0 && i > 0 ? dx.at(0) : xs[(i * 7919 + 3 * round) % xs.size()];
                    k.at(i) = s2 == 0 && i > 0 ? k.at(0) : ks[(i + round) % NK];
                }
                std::vector<T> want(n);
                bool invalid = false;
                for (npy_intp i = 0; i < n; ++i) {
                    const std::int64_t ki = k.at(i);
                    const bool nan_arg = std::isnan(x.at(i)) || std::isnan(dx.at(i));
                    want[i] = ki < INT_MIN || ki > INT_MAX ? std::numeric_limits<T>::quiet_NaN()
                                                           : K(x.at(i), dx.at(i), static_cast<int>(ki));
                    invalid |= std::isnan(want[i]) && !nan_arg;
                }
                char* args[4] = {x.base, dx.base, k.base, out.base};
                npy_intp steps[4] = {x.step_bytes, dx.step_bytes, k.step_bytes, out.step_bytes};
                call_loop(name, [&] { loop(args, &n, steps, reinterpret_cast<void*>(K)); }, invalid, ++round % 3 == 0);
                for (npy_intp i = 0; i < n; ++i) {
                    if (!same(out.at(i), want[i])) fail("divided-difference result", name, i);
                    ++calls;
                }
              }
            }
        }
    }
}

// Probes of the loops' own look at the results: NaN for an infinite
// argument (infinity times 0), a NaN that no refusal explains and that the
// real kernels may never make, 0 otherwise.
template <typename T> T Probe1(T x) { return x * T(0); }
template <typename T> T Probe2(T x, T y) { return (x + y) * T(0); }
template <typename T> T Probe3(T x, T y, T z) { return (x + y + z) * T(0); }
template <typename T> void Probe2x2(T x, T y, T* r0, T* r1) { *r0 = x * T(0), *r1 = y * T(0); }
template <typename T> void Probe4x3(T a, T b, T c, T d, T* r0, T* r1, T* r2) {
    *r0 = a * T(0), *r1 = (b + c) * T(0), *r2 = d * T(0);
}

template <typename T> void run_loops() {
    using namespace qarvel::ufunc;
    const std::vector<T> xs = inputs<T>();
    check_unary<T, AnyReal<T>>("R", &Unary<T, AnyReal<T>>, &qarvel::MillsRatio<T>, xs);
    check_unary<T, AnyReal<T>>("R1", &Unary<T, AnyReal<T>>, &qarvel::MillsRatioDeriv1<T>, xs);
    check_unary<T, AnyReal<T>>("R3", &Unary<T, AnyReal<T>>, &qarvel::MillsRatioDeriv3<T>, xs);
    check_unary<T, UnitInterval<T>>("Rrel", &Unary<T, UnitInterval<T>>, &qarvel::MillsRatioRel_below1<T>, xs);
    check_unary<T, AnyReal<T>>("log_cdf", &Unary<T, AnyReal<T>>, &qarvel::NormLogCdf<T>, xs);
    check_unary<T, AnyReal<T>>("inv_mills", &Unary<T, AnyReal<T>>, &qarvel::InvMills<T>, xs);
    check_unary<T, AnyReal<T>>("inv_mills_delta", &Unary<T, AnyReal<T>>, &qarvel::InvMillsDelta<T>, xs);
    check_unary<T, AboveMinusOne<T>>("logrel", &Unary<T, AboveMinusOne<T>>, &qarvel::LogRel<T>, xs);
    check_binary<T, FirstAboveMinusOne<T>>("powrel", &qarvel::PowRel<T>, xs);
    check_binary<T, AnyRealPair<T>>("powrel, any x", &qarvel::PowRel<T>, xs);
    // the vector loops, on every path this processor runs
    const int available = qarvel::simd::Available();
    for (int path : {qarvel::simd::kBaseline, qarvel::simd::kAVX2, qarvel::simd::kAVX512}) {
        if (!(available & (1 << path))) continue;
        qarvel::simd::Select(path);
        check_unary<T, AnyReal<T>>("R lanes", &UnaryLanes<T, qarvel::simd::kMillsRatio>, &qarvel::MillsRatio<T>, xs);
        check_unary<T, AnyReal<T>>("R1 lanes", &UnaryLanes<T, qarvel::simd::kMillsRatioDeriv1>,
                                   &qarvel::MillsRatioDeriv1<T>, xs);
        check_unary<T, AnyReal<T>>("R3 lanes", &UnaryLanes<T, qarvel::simd::kMillsRatioDeriv3>,
                                   &qarvel::MillsRatioDeriv3<T>, xs);
        const std::int64_t ks[] = {INT_MIN - 1LL, -1, 0, 1, 4, INT_MAX + 1LL};
        const std::int64_t depths[] = {INT_MIN - 1LL, -1, 0, 1, 4, 9, 64, 65, INT_MAX + 1LL};
        check_dd_loop<T>("dd lanes", &DividedDifferenceLanes<T, qarvel::simd::kMillsRatioDiff>,
                         &qarvel::MillsRatioDiff<T>, xs, ks, {1, 0});
        check_dd_loop<T>("dd_cf lanes", &DividedDifferenceLanes<T, qarvel::simd::kMillsRatioDiff_CF>,
                         &qarvel::MillsRatioDiff_CF<T>, xs, depths, {1, 0});
    }
    qarvel::simd::Select(qarvel::simd::kBaseline);
    // the truncated normal
    check_binary<T, Ordered<T>>("log_mass", &qarvel::TruncNormLogMass<T>, xs);
    check_binary<T, Ordered<T>>("mean", &qarvel::TruncNormMean<T>, xs);
    check_binary<T, Ordered<T>>("var", &qarvel::TruncNormVar<T>, xs);
    check_ternary<T, OrderedLast<T>>("cdf", &qarvel::TruncNormCdf<T>, xs);
    check_ternary<T, OrderedLast<T>>("sf", &qarvel::TruncNormSf<T>, xs);
    check_ternary<T, OrderedLast<T>>("log_cdf", &qarvel::TruncNormLogCdf<T>, xs);
    check_ternary<T, OrderedLast<T>>("log_sf", &qarvel::TruncNormLogSf<T>, xs);
    check_ternary<T, ProbabilityOrdered<T>>("ppf", &qarvel::TruncNormPpf<T>, xs);
    check_two_out<T>("log_mass_grad", &qarvel::TruncNormLogMassGrad<T>, xs);
    check_three_out<T>("moments", &qarvel::TruncNormMoments<T>, xs);
    // the probes, in every loop of the kernels above
    check_unary<T, AnyReal<T>>("probe unary", &Unary<T, AnyReal<T>>, &Probe1<T>, xs);
    check_unary<T, AnyReal<T>>("probe lanes", &UnaryLanes<T, qarvel::simd::kMillsRatio>, &Probe1<T>, xs);
    check_unary<T, UnitInterval<T>>("probe unit interval", &Unary<T, UnitInterval<T>>, &Probe1<T>, xs);
    check_unary<T, AboveMinusOne<T>>("probe above -1", &Unary<T, AboveMinusOne<T>>, &Probe1<T>, xs);
    check_binary<T, Ordered<T>>("probe binary", &Probe2<T>, xs);
    check_binary<T, FirstAboveMinusOne<T>>("probe first above -1", &Probe2<T>, xs);
    check_binary<T, AnyRealPair<T>>("probe any pair", &Probe2<T>, xs);
    check_ternary<T, OrderedLast<T>>("probe ternary", &Probe3<T>, xs);
    check_ternary<T, ProbabilityOrdered<T>>("probe ternary, probability", &Probe3<T>, xs);
    check_two_out<T>("probe two outputs", &Probe2x2<T>, xs);
    check_three_out<T>("probe three outputs", &Probe4x3<T>, xs);
    // the divided differences; the continued fraction to depth 1000 here,
    // its largest depths once in run_symdiff
    const std::int64_t ks[] = {INT64_MIN, INT_MIN - 1LL, INT_MIN, -1, 0, 1, 4, 9, INT_MAX, INT_MAX + 1LL, INT64_MAX};
    const std::int64_t depths[] = {INT64_MIN, INT_MIN - 1LL, INT_MIN, -1, 0, 1, 4, 9, 1000, INT_MAX + 1LL, INT64_MAX};
    check_dd_loop<T>("dd", &DividedDifference<T>, &qarvel::MillsRatioDiff<T>, xs, ks, {-1});
    check_dd_loop<T>("dd_cf", &DividedDifference<T>, &qarvel::MillsRatioDiff_CF<T>, xs, depths, {-1});
}

}  // namespace

int main() {
    run_mills<float>();
    run_mills<double>();
    run_symdiff<float>();
    run_symdiff<double>();
    run_relmeans<float>();
    run_relmeans<double>();
    run_normal<float>();
    run_normal<double>();
    run_truncnorm<float>();
    run_truncnorm<double>();
    run_draws();
    run_loops<float>();
    run_loops<double>();
    std::printf("calls: %llu\n", calls);
    return 0;
}
