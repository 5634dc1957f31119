// Divided-difference kernels.  See symdiff.hpp for the quantities; each
// kernel below says where the plain difference loses precision and what is
// done instead.
//
// Order of operations is part of the contract: every expression is written
// (and parenthesised) exactly in the order it is evaluated, each operation
// rounded to the working type T on its own.
#include "symdiff.hpp"
#include "constants.hpp"
#include "regimes.hpp"
#include "typed_math.hpp"

#include <cmath>
#include <limits>

namespace qarvel {
namespace {

// The arithmetic of the series regime and of the plain recurrence, shared
// with the vector loops (mills_simd.cpp), instantiated here for one lane:
// the working type itself.
template <class V> struct Lanes {
    using T = V;
};
template <class V> inline V Splat(V c) { return c; }

#include "symdiff_regimes.inc"

// Constants of the working type (the regime thresholds are in regimes.hpp,
// sqrt(2 pi) and log 2 in constants.hpp).  A decimal constant is the value
// of T nearest to the decimal, so the float ones are spelled as float
// literals.
template <typename T> struct DiffConst;

template <> struct DiffConst<double> {
    // Deep continued fractions: the loop may stop once eight successive
    // quotients agree to within this, relative (8 units of 2^-52).
    static constexpr double settle = 1.7763568394002505e-15;
    // 2^1021: a quotient u/v with |u| < |v| 2^1021 is finite.
    static constexpr double quot_limit = 2.2471164185778949e307;
};

template <> struct DiffConst<float> {
    static constexpr float settle = 9.5367431640625e-07f;   // 8 units of 2^-23
    static constexpr float quot_limit = 4.2535295865117308e37f;   // 2^125
};

// 1/3!, 1/5!, ..., 1/17!, for sinh(y)/y = 1 + y^2/3! + y^4/5! + ...; the
// first term left out, y^18/19!, is below 2^-59 for y < 0.5.  Rounded to T
// as they enter the evaluation.
constexpr double kShc[8] = {0.16666666666666666,    0.008333333333333333,   0.0001984126984126984,
                            2.7557319223985893e-06, 2.505210838544172e-08,  1.6059043836821613e-10,
                            7.647163731819816e-13,  2.8114572543455206e-15};


// Steps of the continued-fraction loop after which a depth that has not
// settled gives NaN (see MillsRatioDiff_CF).
constexpr int kMaxSteps = 1 << 22;

// 1/(a b) where the product a b overflows: the smaller factor is scaled by
// 2^-s (exact), the quotient formed in range and scaled back by 2^-s at the
// end, so that only that last step rounds into the subnormal range.
template <typename T> [[gnu::noinline]] T InvProduct(T a, T b) {
    constexpr int s = std::numeric_limits<T>::max_exponent * 600 / 1024;   // 600 in double, 75 in float
    bool a_big = std::fabs(a) >= std::fabs(b);
    T big = a_big ? a : b;
    T small = a_big ? b : a;
    T q = (T(1) / std::ldexp(small, -s)) / big;
    return std::ldexp(q, -s);
}

// Binary exponent that brings a group's largest magnitude m into [0.5, 1);
// 0 when there is nothing to scale (m is 0, infinite or NaN).
template <typename T> inline int GroupExponent(T m) {
    int e = 0;
    if (m != T(0) && std::isfinite(m)) std::frexp(m, &e);
    return e;
}

template <typename T> inline T MaxAbs(T p, T q) { return std::fmax(std::fabs(p), std::fabs(q)); }

// V 2^eV / ((Pb 2^eB)(Pa 2^eA)) where the plain quotient does not serve
// (see ScaledQuotient): each member is split into a fraction in [0.5, 1) and
// an exponent, the fractions combined and the exponents added, so that
// neither the product nor the quotient overflows before the final scaling.
template <typename T> [[gnu::noinline]] T ScaledQuotientSplit(T V, T Pa, T Pb, int eV, int eA, int eB) {
    if (!std::isfinite(V) || !std::isfinite(Pa) || !std::isfinite(Pb) || Pa == T(0) || Pb == T(0))
        return V / (Pb * Pa);
    int fv, fa, fb;
    T mV = std::frexp(V, &fv);
    T mA = std::frexp(Pa, &fa);
    T mB = std::frexp(Pb, &fb);
    T q = mV / (mB * mA);
    long E = long(eV) + fv - long(eA) - fa - long(eB) - fb;
    if (E < -4000) E = -4000;
    if (E > 4000) E = 4000;
    return std::ldexp(q, int(E));
}

// V 2^eV / ((Pb 2^eB)(Pa 2^eA)).  Unscaled members whose product of
// denominators stays in range give the plain quotient V/(Pb Pa); otherwise
// the members are split (ScaledQuotientSplit).
template <typename T> inline T ScaledQuotient(T V, T Pa, T Pb, int eV, int eA, int eB) {
    if (eV == 0 && eA == 0 && eB == 0) {
        T P = Pb * Pa;
        if (std::isfinite(P) && P != T(0)) return V / P;
    }
    return ScaledQuotientSplit(V, Pa, Pb, eV, eA, eB);
}

// R(t)/(2 dx) where R(t) has overflowed (finite t < 0, or t = -inf).  There
// R(t) = sqrt(2 pi) exp(t^2/2) - R(-t), the second term below e^-700 of the
// first, and exp(t^2/2 - log(2 |dx|)) stays in range whenever the quotient
// does.  The rounding of t^2/2 sets the error, as in R itself.
template <typename T> T OverflowedOver2dx(T t, T dx) {
    using C = MathConst<T>;
    if (std::isinf(t)) return std::signbit(dx) ? -Inf<T>() : Inf<T>();
    T h = (T(0.5) * t) * t;
    T l = Log(std::fabs(dx)) + C::ln2;
    T v = Exp(h - l) * C::sqrt_2pi;
    return std::signbit(dx) ? -v : v;
}

// R(t)/(2 dx) from r = R(t): from the exponential when R(t) has
// overflowed, halved before the division when dx + dx overflows.
template <typename T> inline T Over2dx(T r, T t, T dx) {
    if (std::isinf(r) && t < T(0)) return OverflowedOver2dx(t, dx);
    T den = dx + dx;
    if (std::isinf(den)) return (r * T(0.5)) / dx;
    return r / den;
}

// Depth up to which MillsRatioDiff_CF knows bounds within which the plain
// recurrence stays in range (kPlainDepth, up to which it tries the plain
// recurrence first, is in symdiff_regimes.inc).
constexpr int kBoundDepth = 32;

// The plain recurrence of MillsRatioDiff_CF at a = b = m >= 1 (x = m,
// dx = 0), in T and in the order of the kernel, to depth n: whether s2 stays
// within the largest T over 1024 and every member, and the product of the
// denominators, within the largest T over 4.  Each product is tested before
// it is formed, so that nothing here overflows (a constant expression may
// not); the tests may only fail early, never pass where the members would
// overflow.
template <typename T> struct PlainRange {
    static constexpr T top = std::numeric_limits<T>::max() / T(4);
    bool ok = true;
    static constexpr T Abs(T v) { return v < T(0) ? -v : v; }
    constexpr T Mul(T u, T v) {
        if (!ok || (v != T(0) && Abs(u) > top / Abs(v))) {
            ok = false;
            return T(0);
        }
        return Keep(u * v);
    }
    constexpr T Keep(T v) {   // a sum of two terms within top is within 2 top
        if (Abs(v) > top) ok = false;
        return v;
    }
    constexpr bool Holds(T m, int n) {
        T a = m, b = m;
        T ab = Mul(a, b);
        T aa = Mul(a, a);
        T bb = Mul(b, b);
        T s2 = Keep(aa + bb);
        if (!ok || s2 > std::numeric_limits<T>::max() / T(1024)) return false;
        T V_p = T(1), V_c = ab - T(1);
        T T_p = T(-1), T_c = Keep(s2 + T(1));
        T Pa_p = a, Pa_c = Keep(aa + T(1));
        T Pb_p = b, Pb_c = Keep(bb + T(1));
        T ab2 = Keep(ab + ab);
        for (int k = 2; k <= n && ok; ++k) {
            T K = static_cast<T>(k);
            T K1 = static_cast<T>(k - 1);
            T V_n = Keep(Mul(Keep(Mul(K, V_p) + T_c), K) + Mul(V_c, ab));
            T T_n = Keep(Mul(Keep(Mul(K1, T_p) + Mul(ab2, V_p)), K) + Mul(s2, V_c));
            T Pa_n = Keep(Mul(a, Pa_c) + Mul(Pa_p, K));
            T Pb_n = Keep(Mul(K, Pb_p) + Mul(b, Pb_c));
            V_p = V_c;
            V_c = V_n;
            T_p = T_c;
            T_c = T_n;
            Pa_p = Pa_c;
            Pa_c = Pa_n;
            Pb_p = Pb_c;
            Pb_c = Pb_n;
        }
        Mul(Pb_c, Pa_c);
        return ok;
    }
};

// bound[n], n = 1, ..., kBoundDepth: an m such that the plain recurrence
// at a = b = m stays in range to depth n (PlainRange), within 2^-16 of the
// largest such m, or 0 where even m = 1 does not.  Found by bisection, on
// the exponent and then within the binade: a recurrence that stays in range
// at m stays so at every m' in [1, m] (see MillsRatioDiff_CF).
template <typename T> struct PlainBound {
    T bound[kBoundDepth + 1];
    static constexpr T Pow2(int j) {
        T m = T(1);
        for (int i = 0; i < j; ++i) m = m * T(2);
        return m;
    }
    constexpr PlainBound() : bound{} {
        for (int n = 1; n <= kBoundDepth; ++n) {
            if (!PlainRange<T>().Holds(T(1), n)) continue;
            int lo = 0, hi = std::numeric_limits<T>::max_exponent / 2;   // holds at 2^lo, not at 2^hi
            while (hi - lo > 1) {
                int mid = (lo + hi) / 2;
                if (PlainRange<T>().Holds(Pow2(mid), n)) lo = mid;
                else hi = mid;
            }
            // then 16 halvings of [2^lo, 2^(lo + 1)]
            T l = Pow2(lo), h = Pow2(lo + 1);
            for (int i = 0; i < 16; ++i) {
                T mid = l + (h - l) / T(2);
                if (PlainRange<T>().Holds(mid, n)) l = mid;
                else h = mid;
            }
            bound[n] = l;
        }
    }
};
template <typename T> constexpr PlainBound<T> kPlainBound{};

// MillsRatioDiff_CF where |a| or |b| lies beyond the range of the steps:
// a^2 + b^2 = s2 > (largest T)/1024.
template <typename T> [[gnu::noinline]] T CF_FarPoints(T x, T a, T b, int n_terms) {
    // Far points (the 1/1024 keeps 2ab k within range in the steps):
    // R_n(t) = (1/t)(1 - O(t^-2)) for |t| >= 2^32 at every depth up to
    // INT_MAX.
    T small = std::fmin(std::fabs(a), std::fabs(b));
    if (small >= MillsRatioDiff_CFRegimes<T>::far_from) return InvProduct(a, b);
    if (std::isnan(small) || small != T(0)) return NaN<T>();
    // The other point is 0 exactly: x and dx are then both about half the
    // far point in magnitude, their units in the last place beyond 2^32
    // (in both types), and their difference or sum, a multiple of the
    // smaller unit, is below 2^32 only when it is 0.
    // R_n(0) is 0 at odd depths, every negative one included: the result
    // is -R_n(t)/t = -1/t^2 for the far point t.  At even depths 0 is a
    // pole of R_n, and the result is the infinity that the recurrence
    // gives for such a pair at any scale, of the sign of x.
    T big = std::fmax(std::fabs(a), std::fabs(b));
    if (n_terms < 0 || n_terms % 2 == 1) return -InvProduct(big, big);
    return std::copysign(Inf<T>(), x);
}

// MillsRatioDiff_CF for depth 2 and deeper by the checked recurrence: each
// step tested, taken again from scaled members where it overflows, and the
// loop stopped once the quotients have settled (see MillsRatioDiff_CF).
template <typename T> [[gnu::noinline]] T CF_Checked(T a, T b, T ab, T aa, T bb, T s2, int n_terms) {
    using C = DiffConst<T>;
    PlainRecurrence<T> p(a, b, ab, aa, bb, s2);
    int eV = 0, eA = 0, eB = 0;   // the members stand for V 2^eV, Pa 2^eA, Pb 2^eB
    bool scaled = false;
    int calm = 0;
    T r_prev = T(0);
    // The step with counter k turns members k - 1 and k into member k + 1,
    // for k = 2, ..., n_terms.  The test k == n_terms comes after the step
    // and stops the loop without incrementing k, so k never passes n_terms,
    // even for n_terms = INT_MAX.
    for (int k = 2;; ++k) {
        DiffMembers<T> m;
        for (;;) {
            m = p.Next(k);
            if (std::isfinite(m.V_n) && std::isfinite(m.T_n) && std::isfinite(m.Pa_n) && std::isfinite(m.Pb_n))
                break;
            // Scale each group so that its largest member lies in [0.5, 1)
            // and take the step again; if no group can be scaled further
            // (NaN, or members already of order 1), keep the step as it is.
            int gV = GroupExponent(std::fmax(MaxAbs(p.V_p, p.V_c), MaxAbs(p.T_p, p.T_c)));
            int gA = GroupExponent(MaxAbs(p.Pa_p, p.Pa_c));
            int gB = GroupExponent(MaxAbs(p.Pb_p, p.Pb_c));
            if (gV <= 0 && gA <= 0 && gB <= 0) break;
            if (gV > 0) {
                p.V_p = std::ldexp(p.V_p, -gV);
                p.V_c = std::ldexp(p.V_c, -gV);
                p.T_p = std::ldexp(p.T_p, -gV);
                p.T_c = std::ldexp(p.T_c, -gV);
                eV += gV;
            }
            if (gA > 0) {
                p.Pa_p = std::ldexp(p.Pa_p, -gA);
                p.Pa_c = std::ldexp(p.Pa_c, -gA);
                eA += gA;
            }
            if (gB > 0) {
                p.Pb_p = std::ldexp(p.Pb_p, -gB);
                p.Pb_c = std::ldexp(p.Pb_c, -gB);
                eB += gB;
            }
            scaled = true;
        }
        p.Shift(m);
        if (k == n_terms) break;
        // Only NaN, or members that scaling could not keep in range, get
        // here; a non-finite member stays so in every later step.
        if (!std::isfinite(p.V_c) || !std::isfinite(p.Pa_c) || !std::isfinite(p.Pb_c)) break;
        if (k >= kMaxSteps) return NaN<T>();
        if (scaled) {
            T r = ScaledQuotient(p.V_c, p.Pa_c, p.Pb_c, eV, eA, eB);
            if (std::fabs(r - r_prev) <= std::fabs(r) * C::settle) {
                ++calm;
                if (calm == 8) return r;
            } else {
                calm = 0;
            }
            r_prev = r;
        }
    }
    return ScaledQuotient(p.V_c, p.Pa_c, p.Pb_c, eV, eA, eB);
}

// The recurrence of MillsRatioDiff_CF to depth n >= 2 from a and b, with
// no test: for points within the bounds of kPlainBound, where no step
// leaves the range of T (see MillsRatioDiff_CF).  Members k = 1 (_p) and
// k = 2 (_c); a*a and b*b are each rounded once and serve both s2 and the
// denominators.
template <typename T> inline T CF_Plain(T a, T b, int n) {
    T ab = a * b;
    T aa = a * a;
    T bb = b * b;
    T s2 = aa + bb;
    PlainRecurrence<T> p(a, b, ab, aa, bb, s2);
    for (int k = 2; k <= n; ++k) p.Step(k);
    return p.V_c / p.Denominator();
}

// MillsRatioDiff_CF at depth 1 or a negative depth where the product of
// denominators is large or not a number: far points, else the quotient of
// ScaledQuotient.
template <typename T> [[gnu::noinline]] T CF_Depth1(T x, T a, T b, int n_terms) {
    T ab = a * b;
    T aa = a * a;
    T bb = b * b;
    T s2 = aa + bb;
    if (s2 > std::numeric_limits<T>::max() / T(1024)) return CF_FarPoints(x, a, b, n_terms);
    return ScaledQuotient(ab - T(1), aa + T(1), bb + T(1), 0, 0, 0);
}

// MillsRatioDiff_CF at depth n >= 2 for points outside the bounds of
// kPlainBound: far points; else, up to kPlainDepth, the plain recurrence
// with a test after the loop; else, or where that test fails, the checked
// recurrence.
template <typename T> [[gnu::noinline]] T CF_Outside(T x, T a, T b, int n_terms) {
    T ab = a * b;
    T aa = a * a;
    T bb = b * b;
    T s2 = aa + bb;
    if (s2 > std::numeric_limits<T>::max() / T(1024)) return CF_FarPoints(x, a, b, n_terms);
    if (n_terms <= kPlainDepth) {
        PlainRecurrence<T> p(a, b, ab, aa, bb, s2);
        for (int k = 2; k <= n_terms; ++k) p.Step(k);
        // q is finite only where P is not 0, and the sum is finite only
        // where V, T, P and q all are (a sum that overflows from finite
        // terms only sends the call to the checked recurrence).
        T P = p.Denominator();
        T q = p.V_c / P;
        if (std::isfinite(((p.V_c + p.T_c) + P) + q)) return q;
    }
    return CF_Checked(a, b, ab, aa, bb, s2, n_terms);
}

}  // namespace

// Divided difference of the depth-n continued-fraction approximant
//   R_n(x) = 1/(x + 1/(x + 2/(x + ... + n/x))) = p_{n+1}(x)/q_{n+1}(x),
// p_{k+1} = x p_k + k p_{k-1}, q_{k+1} = x q_k + k q_{k-1}, p_0 = 0, p_1 = 1,
// q_0 = 1, q_1 = x.  With a = x - dx and b = x + dx,
//   (R_n(a) - R_n(b))/(b - a) = V_{n+1}/(Pa_{n+1} Pb_{n+1}),
// where Pa_k = q_k(a), Pb_k = q_k(b) and
//   V_k = (p_k(a) q_k(b) - p_k(b) q_k(a))/(b - a),
//   T_k = (a p_k(a) q_{k-1}(b) + b p_{k-1}(a) q_k(b)
//          - b p_k(b) q_{k-1}(a) - a p_{k-1}(b) q_k(a))/(b - a)
// are polynomials in a and b, symmetric in the two, that obey
//   V_{k+1} = k^2 V_{k-1} + k T_k + ab V_k,
//   T_{k+1} = k(k-1) T_{k-1} + 2ab k V_{k-1} + s2 V_k,    s2 = a^2 + b^2.
// The recurrence never divides by b - a, so nothing cancels: for a, b > 0
// and ab > 1 every member is a sum of positive terms, apart from the two
// harmless subtractions of 1 in V_2 = ab - 1 and in the first step's
// T_1 (k - 1) + 2ab V_1 = 2ab - 1.  dx = 0 gives the limit -R_n'(x).
//
// Range.  The members grow like (ab)^k times factorials of k.  The
// recurrence is linear and homogeneous in (V, T), in Pa and in Pb
// separately, so a step that would overflow is taken again from members
// scaled by powers of two (exact), each group's exponent kept aside; the
// final quotient combines fractions and exponents (ScaledQuotient).  Steps
// that stay in range, and so every result that fits without scaling, are
// those of the plain recurrence, bit for bit.  Where a^2 + b^2 comes
// within a factor 1024 of the largest value of T (|a| or |b| beyond about
// 3e152 in double, 4e17 in float; the margin keeps 2ab k in range),
// R_n(t) = (1/t)(1 - O(t^-2)) at both points once both exceed 2^32 in
// magnitude, at every depth up to INT_MAX, so the result is 1/(a b),
// formed without the product (InvProduct); with one point beyond that
// range the other is either beyond 2^32 too or 0 exactly, where R_n is 0
// or has a pole (see below).  Depth 0 is 1/(a b)
// as it stands, through InvProduct only where a b overflows.
//
// Depth.  The loop runs n_terms - 1 steps, or fewer: once the members have
// needed scaling (the point at which the unscaled members would have
// overflowed, within about 100 to 300 steps), it stops when eight
// successive quotients agree to within 8 units in the last place,
// relative: the approximants have then converged to about that accuracy.
// This is a test of convergence, not a proof of it; where the approximants
// converge slowly the rounding that the recurrence gathers over the steps
// (a few hundred units after millions of steps) is of the same order, and
// running every step would be no more accurate.  Where the quotients do
// not agree so within 2^22 steps (points within about 0.005 of 0,
// where the approximants converge slowly or, at 0 itself, alternate
// between a pole and a finite value), a deeper depth gives NaN.  So a call
// costs at most 2^22 steps, whatever n_terms.
//
// Three paths.  Where both points lie in [1, m_n], with m_n the bound of
// the depth n in kPlainBound (about 1.9e51 at depth 2, 5.8e30 at depth 4
// and 1.2e17 at depth 8 in double; 2.1e6, 6208 and 128 in float), the
// plain recurrence runs with no test at all (CF_Plain).  It cannot
// overflow there: for a, b >= 1 every member from k = 2 on is formed by
// sums and products of terms that are not negative (the two subtractions
// of 1 above give ab - 1 >= 0 and 2ab - 1 >= 1), each rounded operation on
// such terms is a non-decreasing function of them, and so every member, as
// computed in T, is a non-decreasing function of a and of b.  At
// a = b = m_n, where PlainRange formed them when the library was compiled,
// each of them, and the product Pb Pa, stays below the largest T over 4,
// and s2 below the largest T over 1024.  So every step is one that the
// checked recurrence takes without scaling, the far points' test does not
// apply, and Pb Pa >= 1 gives its plain quotient.  The divided
// difference, whose continued-fraction regime has 1 <= a <= b, tests
// b <= m_n alone.  Depth 1 needs no step: there the
// test is of the product Pb Pa alone (see the code).
//
// Otherwise, up to depth kPlainDepth the plain recurrence runs first, with
// no test inside the loop, and its quotient V/(Pb Pa) is the result when
// the last members V and T, the product Pb Pa and the quotient are finite
// (so that the product is not 0).  That test after the loop shows that no
// step overflowed or made a NaN.  Each member enters the next ones only through
// sums and through products with the factors k, k - 1, ab, 2ab, s2, a and
// b, finite here (s2 is at most the largest T over 1024) or NaN with a or
// b; a non-finite term makes its sum non-finite, and a non-finite factor
// times a finite one is infinite or (0 times infinity) NaN.  So a
// non-finite V_{k-1} or T_k gives a non-finite V_{k+1}, a non-finite
// T_{k-1} a non-finite T_{k+1}, and a non-finite V_k both: once a step has
// made a non-finite V or T, the newest V or T is non-finite after every
// later step.  Likewise Pa_{k+1} takes Pa_k and Pa_{k-1}, and so does Pb;
// and a finite product Pb Pa has finite factors.  When the test passes,
// the steps were exactly those of the checked recurrence (CF_Checked), none
// of which then needs scaling, and the quotient is the one ScaledQuotient
// forms from unscaled members.  Otherwise, and beyond kPlainDepth, the
// checked recurrence runs from the start (so a call whose members leave
// the range of T takes both).
template <typename T> T MillsRatioDiff_CF(T x, T dx, int n_terms) {
    T a = x - dx;
    T b = x + dx;
    T ab = a * b;
    // Depth 0: R_0 = 1/x, whose divided difference is 1/(ab).
    if (n_terms == 0) {
        if (std::isinf(ab)) return InvProduct(a, b);
        return T(1) / ab;
    }
    // Depth 1, and every negative depth: V_2/(Pb_2 Pa_2), members as in
    // CF_Plain.  Pa_2 and Pb_2 are at least 1 (or NaN), so a product P
    // within range is neither infinite nor 0, as ScaledQuotient asks; and
    // P <= (largest T)/4096 keeps a^2 and b^2, each at most P/(1 - u) for
    // the unit roundoff u, and so s2, below the far points' threshold.
    if (n_terms <= 1) {
        T aa = a * a;
        T bb = b * b;
        PlainRecurrence<T> p(a, b, ab, aa, bb, aa + bb);
        T P = p.Denominator();
        if (P <= std::numeric_limits<T>::max() / T(4096)) return p.V_c / P;
        return CF_Depth1(x, a, b, n_terms);
    }
    // Both points in [1, bound] (false for NaN).
    if (n_terms <= kBoundDepth) {
        T m = kPlainBound<T>.bound[n_terms];
        if (a >= T(1) && b >= T(1) && a <= m && b <= m) return CF_Plain(a, b, n_terms);
    }
    return CF_Outside(x, a, b, n_terms);
}

namespace {

// The continued-fraction regime of MillsRatioDiff at depth n: there
// dx >= 0 and a = x - dx >= 21.2, so 1 <= a <= b = x + dx, and the plain
// recurrence needs only b within its bound (see MillsRatioDiff_CF).
template <typename T> inline T DiffCF(T x, T dx, T a, int n) {
    T b = x + dx;
    if (b <= kPlainBound<T>.bound[n]) return CF_Plain(a, b, n);
    return MillsRatioDiff_CF(x, dx, n);
}

// The reflection regime of MillsRatioDiff (x < 0, see there).  sinh(y)/y by
// its series in y^2 (y < 0.5).
template <typename T> [[gnu::noinline]] T Reflection(T x, T dx) {
    using C = MathConst<T>;
    T y = (-x) * dx;
    T y2 = y * y;
    T p = T(kShc[7]);
    for (int i = 6; i >= 0; --i) p = p * y2 + T(kShc[i]);
    T shc = p * y2 + T(1);
    T h = (T(0.5) * x) * x + (T(0.5) * dx) * dx;
    T e = Exp(h);
    T s = ((C::sqrt_2pi * (-x)) * shc) * e;
    return s + MillsRatioDiff(-x, dx, 1);
}

// The direct regime of MillsRatioDiff from ra = R(a), a = x - dx, and
// rb = R(x + dx), where the plain quotient (ra - rb)/(dx + dx) is not
// finite or dx + dx overflows: term by term (Over2dx).
template <typename T> [[gnu::noinline]] T DiffTermByTerm(T x, T dx, T ra, T rb) {
    T a = x - dx;
    T den = dx + dx;
    if (std::isfinite(den)) {
        T r = (ra - rb) / den;
        if (!std::isinf(r) && !std::isnan(r)) return r;
    }
    T qa = Over2dx(ra, a, dx);
    T qb = Over2dx(rb, x + dx, dx);
    if (qb == Inf<T>()) return qb;
    return qa - qb;
}

// The sum branch of MillsRatioDiff from r1 = R(dx - x) and r2 = R(x + dx)
// where the plain quotient (r2 + r1)/(dx + dx) is infinite or dx + dx
// overflows: term by term (Over2dx).  At x = +inf or -inf one term is
// R(+inf) = 0 and the other R(-inf) = +inf: the sum is +inf, over 2 dx it
// is an infinity of the sign of dx, dx = +0 and -0 included (where the
// division term by term would form 0/0).
template <typename T> [[gnu::noinline]] T SumTermByTerm(T x, T dx, T r1, T r2) {
    if (std::isinf(x) && dx == T(0)) return std::signbit(dx) ? -Inf<T>() : Inf<T>();
    if (std::isnan(x) && std::isnan(dx)) {
        // Which of the two NaNs comes out is not set by the arithmetic: the
        // processor returns the first operand's NaN from a sum of two, and
        // the compiler may put the operands of x + dx either way round.  The
        // result is the one this kernel has always given: R(x + dx) over
        // 2 dx with x's NaN in float, R(dx - x) over 2 dx, dx's NaN, in
        // double.
        if (sizeof(T) == sizeof(float)) return MillsRatio(x + T(0)) / (dx + dx);
        return MillsRatio(dx - x) / (dx + dx);
    }
    T den = dx + dx;
    if (std::isfinite(den)) {
        T r = (r2 + r1) / den;
        if (!std::isinf(r)) return r;
    }
    return Over2dx(r2, x + dx, dx) + Over2dx(r1, dx - x, dx);
}

}  // namespace

// Symmetric divided difference (R(x - dx) - R(x + dx))/(2 dx), which tends
// to -R'(x) as dx -> 0; the plain difference loses the digits that R(x - dx)
// and R(x + dx) share.  Regimes (theta >= 0, dx >= 0; a negative dx is
// taken as |dx|), with a = x - dx:
//   x >= 0, dx >= 0.0392 (x + 1.25); -1.25 < x < 0, dx >= 0.049;
//   x <= -1.25, (-x) dx >= 0.5:
//                             direct: the difference is at most a moderate
//                             loss there (a few 1e-15 just past the edge for
//                             x >= 0; for x <= -1.25, R(a) >= e R(x + dx), so
//                             about a bit on top of the rounding of R(a)).
//   x > -1.25, dx < 0.0392 (x + 1.25) (small dx), a >= 21.2:
//                             divided difference of the continued fraction,
//                             at the depth where R_n is R to double precision
//                             for every point at or above a.
//   x > -1.25, small dx, a < 21.2:
//                             Taylor series in dx^2 about x, cut after dx^8,
//                             seeded from one accurate -R'''(x).
//   -1.25 < x < 0, 0.0392 (x + 1.25) <= dx < 0.049; x <= -1.25, (-x) dx < 0.5:
//                             reflection: R(t) = S(t) - R(-t), with
//                             S(t) = sqrt(2 pi) exp(t^2/2), splits the
//                             divided difference into that of S, in closed
//                             form, and that of R at -x > 0:
//                               sqrt(2 pi) exp((x^2 + dx^2)/2) (-x) sinh(y)/y
//                               + MillsRatioDiff(-x, dx),       y = (-x) dx,
//                             two positive terms; the rounding of the
//                             exponent sets the error, as in R(x).
// Where R(x - dx) overflows while the quotient does not, or dx + dx
// overflows, the quotient is formed term by term (Over2dx); where both
// values of R overflow the result is +inf (R is convex, so the divided
// difference is at least -R'(x + dx), beyond range there too).
// theta < 0 gives the sum (R(dx - x) + R(x + dx))/(2 dx), two positive terms
// with nothing to cancel, formed term by term in the same way where the
// plain form overflows.
template <typename T> T MillsRatioDiff(T x, T dx, int theta) {
    using C = DiffConst<T>;
    using R = MillsRatioDiffRegimes<T>;
    if (theta < 0) {
        // Sum branch: the first argument is reflected, dx - x instead of
        // x - dx, so for x < 0 both Mills ratios are taken at positive
        // arguments.  Where the plain quotient is infinite or 2 dx
        // overflows, SumTermByTerm forms it again; at x = +-inf and
        // dx = +-0 (the quotient inf/0) it gives the sum's infinity.
        T r1 = MillsRatio(dx - x);
        T r2 = MillsRatio(x + dx);
        T den = dx + dx;
        T sum = r2 + r1;
        T r = sum / den;
        if (__builtin_expect(
                std::fabs(sum) < std::fabs(den) * C::quot_limit && std::fabs(den) <= std::numeric_limits<T>::max(), 1))
            return r;
        return SumTermByTerm(x, dx, r1, r2);
    }
    // The divided difference is even in dx: (R(x + h) - R(x - h))/(-2h) is
    // (R(x - h) - R(x + h))/(2h).  A negative half-step is folded onto its
    // magnitude before any regime is chosen, so that the tests below see
    // x - dx as the lower point; left as it is, any dx < 0 would pass the
    // small-dx test and reach the series or the continued fraction however
    // large |dx| is, where neither is accurate.  For dx >= 0 and NaN nothing
    // changes.
    if (dx < T(0)) dx = -dx;
    T a = x - dx;
    // Direct regime; also every NaN, for which the comparison is false.
    if (!(dx < (R::small_dx_offset + x) * R::small_dx_slope)) {
        if (x < T(0) && (x <= -R::small_dx_offset ? (-x) * dx < R::neg_small_y : dx < R::neg_small_dx))
            return Reflection(x, dx);
        T ra = MillsRatio(a);
        T rb = MillsRatio(x + dx);
        T den = dx + dx;
        T d = ra - rb;
        T r = d / den;
        // |d| < den 2^(emax - 3) makes r finite, without waiting for it
        if (__builtin_expect(std::fabs(d) < den * C::quot_limit && den <= std::numeric_limits<T>::max(), 1))
            return r;
        return DiffTermByTerm(x, dx, ra, rb);
    }
    // Continued-fraction regime: the depth falls as a grows, at the
    // thresholds where the approximants of -R' change depth.
    if (a >= R::depth2_from) return DiffCF(x, dx, a, 2);
    if (a >= R::depth4_from) return DiffCF(x, dx, a, 4);
    if (a >= R::depth6_from) return DiffCF(x, dx, a, 6);
    if (a >= R::cf_from) return DiffCF(x, dx, a, 8);

    // Series regime.  From R' = x R - 1: R''' = (x^2 + 3) R' + 1 and, for odd
    // k >= 3, R^(k+2) = (x^2 + 2k + 1) R^(k) - k(k - 1) R^(k-2).  With
    // u = x^2 + 3 the negated odd derivatives r_dk = -R^(k)(x) follow from
    // r_d3 alone.  Then
    //   (R(x - dx) - R(x + dx))/(2 dx)
    //     = r_d1 + r_d3 dx^2/3! + r_d5 dx^4/5! + r_d7 dx^6/7! + r_d9 dx^8/9! + ...,
    // nested with the ratios 3!/1! = 6, 5!/3! = 20, 7!/5! = 42, 9!/7! = 72.
    // Its truncation error is largest at the regime's edge (about 1.4e-14).
    T u = x * x + T(3);
    // Small dx and a < 21.2 keep x below 22.12, so the depth-12 continued
    // fraction is exactly what MillsRatioDeriv3 returns from 17.1 on.
    T r_d3 = (x >= R::d3_cf_from) ? MillsRatio_CF(u, 12, 3) : MillsRatioDeriv3(x);
    return SeriesFromD3(dx, u, r_d3);
}

template float MillsRatioDiff_CF<float>(float, float, int);
template double MillsRatioDiff_CF<double>(double, double, int);
template float MillsRatioDiff<float>(float, float, int);
template double MillsRatioDiff<double>(double, double, int);

}  // namespace qarvel

extern "C" {
double qarvel_MillsRatioDiff(double x, double dx, int theta) {
    return qarvel::MillsRatioDiff<double>(x, dx, theta);
}
double qarvel_MillsRatioDiff_CF(double x, double dx, int n_terms) {
    return qarvel::MillsRatioDiff_CF<double>(x, dx, n_terms);
}
}
