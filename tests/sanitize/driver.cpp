// Runs every function of the list (_kernels/functions.hpp), float and
// double, over hostile inputs: signed zeros, subnormals, infinities, NaN,
// the largest values, every switch point with its neighbours, random sweeps
// of each regime and random bit patterns, and the integer parameters at
// their extremes; a function of several arguments on tuples of them, as
// they come and inside its domain; then the kernels outside the list and
// the draws.  Then the inner loop each ufunc registers (its row of the
// ufunc table), with its kernel and with a probe, on every vector path the
// processor runs, over the same inputs: every pair of inputs over every
// pair of strides (positive, negative, zero), each operand in a buffer of
// exactly the size its elements span, the output in place, behind an
// input, and as a reduction's accumulator, checking each result against
// the kernel and the floating-point flags each call leaves.  Built with AddressSanitizer and UndefinedBehaviorSanitizer
// (float-cast-overflow included), aborting on the first report; prints the
// number of kernel calls made when every call returned and every check held.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <cfenv>
#include <cstdlib>

#include "_kernels/functions.hpp"
#include "_kernels/truncnorm_rvs.hpp"
#include "_ufunc_loops.hpp"
#include "_ufunc_table.hpp"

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

// The integer parameters of the functions of the list (the selector and the
// depth of the divided differences, whose depth costs as many steps: the
// largest depths run once, in run_outside_the_list).
const int kParams[] = {INT_MIN, -3, -1, 0, 1, 2, 4, 8, 40, 1000};
const size_t kNumParams = sizeof(kParams) / sizeof(kParams[0]);

// Argument j of call c is input (c kMul[j] + kAdd[j]) mod m: every pair of
// arguments meets many pairs of inputs.
const size_t kMul[] = {1, 7919, 31, 101, 13, 53, 211, 3};
const size_t kAdd[] = {0, 13, 7, 3, 5, 11, 17, 19};

// A function of the list over its inputs: for each call, arguments drawn
// from the inputs as they come (most outside the domain of a function of
// several arguments), and a second call on the first of up to 64 draws that
// lie inside the domain, so that every regime of the kernel is reached.
template <typename T, int NIn, int NOut, unsigned Ints, typename Domain> void run_function(const void* entry) {
    static_assert(NIn <= 8, "kMul and kAdd cover eight arguments");
    constexpr int NF = qarvel::FloatInputs(NIn, Ints);
    const std::vector<T> xs = inputs<T>();
    const size_t m = xs.size();
    T x[NIn], r[NOut], floats[NIn];
    int k[NIn];
    auto call = [&] {
        qarvel::Invoke<T, NIn, NOut, Ints>(entry, x, k, r);
        for (int j = 0; j < NOut; ++j) consume(r[j]);
    };
    for (size_t c = 0; c < m; ++c) {
        for (int j = 0; j < NIn; ++j) {
            x[j] = xs[(c * kMul[j] + kAdd[j]) % m];
            k[j] = kParams[(c * kMul[j] + kAdd[j]) % kNumParams];
        }
        call();
        for (size_t attempt = 0; attempt < 64; ++attempt) {
            int f = 0;
            for (int j = 0; j < NIn; ++j) {
                x[j] = xs[(c * 131 + attempt * kMul[j] + kAdd[j] * 977) % m];
                if (!((Ints >> j) & 1u)) floats[f++] = x[j];
            }
            if (qarvel::InDomainOf<Domain, T, NF>(floats)) {
                call();
                break;
            }
        }
    }
}

template <typename T> void run_list() {
#define RUN_FUNCTION(module, name, Kernel, n_in, n_out, ints, Domain, lanes, inputs, outputs, function) \
    run_function<T, n_in, n_out, ints, qarvel::domain::Domain>(                                         \
        reinterpret_cast<const void*>(static_cast<qarvel::KernelType<T, n_in, n_out, ints>>(&qarvel::Kernel<T>)));
    QARVEL_FUNCTIONS(RUN_FUNCTION)
#undef RUN_FUNCTION
}

// The kernels outside the list: the continued-fraction approximants with
// every selector, the mean offset, the largest depths of the continued
// fraction's divided difference (the loop must end: its members overflow
// long before, or it gives up at a NaN).
template <typename T> void run_outside_the_list() {
    std::vector<T> xs = inputs<T>();
    const size_t m = xs.size();
    for (size_t k = 0; k < m; k += 7)
        for (int n : kInts)
            for (int d : {INT_MIN, -1, 0, 1, 2, 3, 4, INT_MAX}) consume(qarvel::MillsRatio_CF(xs[k], n, d));
    for (size_t k = 0; k < m; ++k) {
        const T u = xs[k], v = xs[(k * 7919 + 13) % m];
        consume(qarvel::TruncNormMeanOffset(u, v));
        consume(qarvel::TruncNormMeanOffset(v, u));
    }
    for (T x : {T(5), T(30), T(6150), std::numeric_limits<T>::quiet_NaN()}) {
        consume(qarvel::MillsRatioDiff_CF(x, T(0.1), INT_MAX));
        consume(qarvel::MillsRatioDiff_CF(x, T(0.1), INT_MIN));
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

// A loop of a kernel of NIn floating arguments and NOut results (any entry
// K, called through Invoke): expected K(x...) in the Domain, NaN for every
// result outside it.
template <typename T, int NIn, int NOut, typename Domain>
void check_elementwise(const char* name, Loop loop, const void* K, const std::vector<T>& xs) {
    check_loop<T, NIn, NOut>(name, loop, const_cast<void*>(K), [K](const T* x, T* r) {
        const bool in = qarvel::InDomainOf<Domain, T, NIn>(x);
        if (in) qarvel::Invoke<T, NIn, NOut, 0>(K, x, nullptr, r);
        else for (int j = 0; j < NOut; ++j) r[j] = std::numeric_limits<T>::quiet_NaN();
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

// Probes of the loops' own look at the results: output j is argument
// j mod NIn times 0, NaN for an infinite argument (infinity times 0), a
// NaN that no refusal explains and that the real kernels may never make,
// 0 otherwise.
template <typename T, typename In, typename Out> struct Probe;
template <typename T, std::size_t... I, std::size_t... J>
struct Probe<T, std::index_sequence<I...>, std::index_sequence<J...>> {
    static T One(qarvel::Repeat<I, T>... x) {
        const T v[] = {x...};
        return v[0] * T(0);
    }
    static void Several(qarvel::Repeat<I, T>... x, qarvel::Repeat<J, T*>... r) {
        const T v[] = {x...};
        ((*r = v[J % sizeof...(I)] * T(0)), ...);
    }
};

template <typename T, int NIn, int NOut> const void* ProbeOf() {
    using P = Probe<T, std::make_index_sequence<NIn>, std::make_index_sequence<NOut == 1 ? 0 : NOut>>;
    if constexpr (NOut == 1) return reinterpret_cast<const void*>(&P::One);
    else return reinterpret_cast<const void*>(&P::Several);
}

// The loop of a row of the ufunc table, float32's or float64's.
template <typename T> Loop loop_of(const char* module, const char* name) {
    const qarvel::ufunc::UfuncEntry* e = qarvel::ufunc::FindUfunc(module, name);
    if (e == nullptr) fail("no row in the ufunc table", name, -1);
    return e->loops[sizeof(T) == 4 ? 0 : 1];
}

// A function of the list in the loop its ufunc registers, and a probe in
// the same loop: the vector loops on every path this processor runs, the
// divided differences over every kind of operand and parameter.
template <typename T, int NIn, int NOut, unsigned Ints, typename Domain, int Lanes>
void check_function(const char* module, const char* function, const void* K, const std::vector<T>& xs) {
    const Loop loop = loop_of<T>(module, function);
    const std::string qualified = std::string(module) + "." + function;
    const char* name = qualified.c_str();
    const int available = qarvel::simd::Available();
    for (int path : {qarvel::simd::kBaseline, qarvel::simd::kAVX2, qarvel::simd::kAVX512}) {
        if (!(available & (1 << path)) || (Lanes == qarvel::simd::kNoLanes && path != qarvel::simd::kBaseline))
            continue;
        qarvel::simd::Select(path);
        if constexpr (Ints != 0) {
            // theta or the depth: beyond the int range, extremes, depths up
            // to 1000 (the largest run once, in run_outside_the_list)
            const std::int64_t ks[] = {INT64_MIN, INT_MIN - 1LL, INT_MIN, -1, 0, 1, 4, 9, 64, 65, 1000,
                                       INT_MAX + 1LL, INT64_MAX};
            check_dd_loop<T>(name, loop, reinterpret_cast<T (*)(T, T, int)>(const_cast<void*>(K)), xs, ks,
                             {1, 0, -1});
        } else {
            check_elementwise<T, NIn, NOut, Domain>(name, loop, K, xs);
            // a vector path computes its own kernel, whatever the data pointer says
            if (path == qarvel::simd::kBaseline)
                check_elementwise<T, NIn, NOut, Domain>(name, loop, ProbeOf<T, NIn, NOut>(), xs);
        }
    }
    qarvel::simd::Select(qarvel::simd::kBaseline);
}

template <typename T> void run_loops() {
    using namespace qarvel::ufunc;
    using qarvel::domain::AnyReal;
    const std::vector<T> xs = inputs<T>();
#define CHECK_FUNCTION(module, name, Kernel, n_in, n_out, ints, Domain, lanes, inputs, outputs, function)         \
    check_function<T, n_in, n_out, ints, qarvel::domain::Domain, qarvel::lanes>(                                  \
        #module, #name,                                                                               \
        reinterpret_cast<const void*>(static_cast<qarvel::KernelType<T, n_in, n_out, ints>>(&qarvel::Kernel<T>)), \
        xs);
    QARVEL_FUNCTIONS(CHECK_FUNCTION)
#undef CHECK_FUNCTION
    // the loops of the module functions, which have checked the domain
    check_elementwise<T, 1, 1, AnyReal>("any x", &Elementwise<T, 1, 1, AnyReal>,
                                        reinterpret_cast<const void*>(&qarvel::MillsRatioRel_below1<T>), xs);
    check_elementwise<T, 2, 1, AnyReal>("powrel, any x", &Elementwise<T, 2, 1, AnyReal>,
                                        reinterpret_cast<const void*>(&qarvel::PowRel<T>), xs);
    // shapes the list does not have yet: five arguments, one result or five
    check_elementwise<T, 5, 1, AnyReal>("probe 5 -> 1", &Elementwise<T, 5, 1, AnyReal>, ProbeOf<T, 5, 1>(), xs);
    check_elementwise<T, 5, 5, AnyReal>("probe 5 -> 5", &Elementwise<T, 5, 5, AnyReal>, ProbeOf<T, 5, 5>(), xs);
}

}  // namespace

int main() {
    run_list<float>();
    run_list<double>();
    run_outside_the_list<float>();
    run_outside_the_list<double>();
    run_draws();
    run_loops<float>();
    run_loops<double>();
    std::printf("calls: %llu\n", calls);
    return 0;
}
