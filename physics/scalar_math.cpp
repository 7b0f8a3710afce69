#include "physics/scalar_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUARRIX_FUSED_INSTRUCTION 1
#else
#define QUARRIX_FUSED_INSTRUCTION 0
#endif

// The polynomial and splitting constants below are those of the classic
// freely distributable maths library that many C runtimes descend from; the
// argument reduction of Sin and Cos is an exact integer one instead.

namespace quarrix::physics {
namespace {

using U128 = unsigned __int128;

std::uint64_t Bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double FromBits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

std::uint32_t HighWord(double x) {
    return static_cast<std::uint32_t>(Bits(x) >> 32);
}
std::uint32_t LowWord(double x) {
    return static_cast<std::uint32_t>(Bits(x));
}

double WithLowWordCleared(double x) {
    return FromBits(Bits(x) & 0xffffffff00000000ULL);
}

double WithHighWord(double x, std::uint32_t high) {
    return FromBits((static_cast<std::uint64_t>(high) << 32) | LowWord(x));
}

// 2^k for -1022 <= k <= 1023.
double PowerOfTwo(int k) {
    return FromBits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// ---------------------------------------------------------------------------
// Exact fused multiply-add.

struct Unpacked {
    std::uint64_t mantissa;  // integer significand
    int exponent;            // value = mantissa * 2^exponent
};

Unpacked Unpack(double x) {
    std::uint64_t u = Bits(x);
    int biased = static_cast<int>((u >> 52) & 0x7ff);
    std::uint64_t fraction = u & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, -1074};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

int HighestBit(U128 v) {
    auto high = static_cast<std::uint64_t>(v >> 64);
    if (high != 0) return 127 - __builtin_clzll(high);
    return 63 - __builtin_clzll(static_cast<std::uint64_t>(v));
}

// Shifts right, folding every bit shifted out into bit 0 (the sticky bit).
U128 ShiftRightSticky(U128 v, int shift) {
    if (shift <= 0) return v;
    if (shift >= 128) return v != 0 ? 1 : 0;
    U128 lost = v & ((U128{1} << shift) - 1);
    return (v >> shift) | (lost != 0 ? 1 : 0);
}

// Rounds magnitude * 2^exponent to a double (nearest, ties to even).
double RoundToDouble(bool negative, U128 magnitude, int exponent) {
    const std::uint64_t sign = negative ? (std::uint64_t{1} << 63) : 0;
    int top = HighestBit(magnitude);
    int leading = exponent + top;  // exponent of the leading bit
    int shift = top - 52;
    if (leading < -1022) shift += -1022 - leading;  // subnormal: fewer bits
    std::uint64_t kept;
    if (shift <= 0) {
        kept = static_cast<std::uint64_t>(magnitude << -shift);
    } else if (shift >= 128) {
        kept = 0;  // the magnitude lies below half of the smallest subnormal
    } else {
        U128 rest = magnitude & ((U128{1} << shift) - 1);
        U128 half = U128{1} << (shift - 1);
        kept = static_cast<std::uint64_t>(magnitude >> shift);
        if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    }
    int scale = exponent + shift;  // value = kept * 2^scale
    if (kept == 0) return FromBits(sign);
    if (kept >= (std::uint64_t{1} << 53)) {
        kept >>= 1;  // exact: a carry out of the rounding leaves only zeros
        ++scale;
    }
    if (kept < (std::uint64_t{1} << 52)) return FromBits(sign | kept);  // subnormal, scale is -1074
    int biased = scale + 1075;                                          // kept has its leading bit at 52
    if (biased >= 2047) return FromBits(sign | 0x7ff0000000000000ULL);
    return FromBits(sign | (static_cast<std::uint64_t>(biased) << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
}

// ---------------------------------------------------------------------------
// Sine and cosine.

// 2/pi as a binary fraction, 64 bits per word, most significant first.
constexpr std::uint64_t kTwoOverPi[] = {
    0xa2f9836e4e441529ULL, 0xfc2757d1f534ddc0ULL, 0xdb6295993c439041ULL, 0xfe5163abdebbc561ULL, 0xb7246e3a424dd2e0ULL,
    0x06492eea09d1921cULL, 0xfe1deb1cb129a73eULL, 0xe88235f52ebb4484ULL, 0xe99c7026b45f7e41ULL, 0x3991d639835339f4ULL,
    0x9c845f8bbdf9283bULL, 0x1ff897ffde05980fULL, 0xef2f118b5a0a6d1fULL, 0x6d367ecf27cb09b7ULL, 0x4f463f669e5fea2dULL,
    0x7527bac7ebe5f17bULL, 0x3d0739f78a5292eaULL, 0x6bfb5fb11f8d5d08ULL, 0x56033046fc7b6babULL, 0xf0cfbc209af4361dULL,
    0xa9e391615ee61b08ULL, 0x6599855f14a06840ULL};

// 64 bits of 2/pi starting at bit `first`.
std::uint64_t TwoOverPiWord(int first) {
    int index = first - 1;
    int word = index / 64;
    int offset = index % 64;
    if (offset == 0) return kTwoOverPi[word];
    return (kTwoOverPi[word] << offset) | (kTwoOverPi[word + 1] >> (64 - offset));
}

constexpr double kPiOver2Hi = 1.5707963267948966;     // 0x1.921fb54442d18p+0
constexpr double kPiOver2Lo = 6.123233995736766e-17;  // 0x1.1a62633145c07p-54

// Splits a double into two halves of 26 bits whose products are exact.
void Split(double a, double& hi, double& lo) {
    double t = 134217729.0 * a;  // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

void TwoProduct(double a, double b, double& product, double& error) {
    product = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    error = ((ah * bh - product) + ah * bl + al * bh) + al * bl;
}

// x = n*pi/2 + (hi + lo) with |hi + lo| <= pi/4 (about); returns n mod 4.
// Exact: x times the bits of 2/pi is formed as a 256-bit integer product.
int ReduceQuarterTurns(double x, double& hi, double& lo) {
    Unpacked u = Unpack(std::fabs(x));
    // Only bits of 2/pi from position first on matter modulo 4.
    int first = u.exponent >= 2 ? u.exponent - 1 : 1;
    std::uint64_t w0 = TwoOverPiWord(first);
    std::uint64_t w1 = TwoOverPiWord(first + 64);
    std::uint64_t w2 = TwoOverPiWord(first + 128);
    // P = mantissa * (w0 w1 w2), a 256-bit integer in four words p3..p0.
    U128 t2 = static_cast<U128>(u.mantissa) * w2;
    U128 t1 = static_cast<U128>(u.mantissa) * w1 + (t2 >> 64);
    U128 t0 = static_cast<U128>(u.mantissa) * w0 + (t1 >> 64);
    std::uint64_t p0 = static_cast<std::uint64_t>(t2);
    std::uint64_t p1 = static_cast<std::uint64_t>(t1);
    std::uint64_t p2 = static_cast<std::uint64_t>(t0);
    std::uint64_t p3 = static_cast<std::uint64_t>(t0 >> 64);
    // The binary point of x * 2/pi lies above bit `point` of P.
    int point = first + 191 - u.exponent;
    auto bit_range = [&](int low) -> U128 {  // bits low .. low+127 of P
        U128 lower = (static_cast<U128>(p1) << 64) | p0;
        U128 upper = (static_cast<U128>(p3) << 64) | p2;
        if (low == 0) return lower;
        if (low < 128) return (lower >> low) | (upper << (128 - low));
        if (low == 128) return upper;
        return upper >> (low - 128);
    };
    U128 fraction = bit_range(point - 128);  // 128 fraction bits
    int quadrant = static_cast<int>(bit_range(point) & 3);
    // Round the fraction to the nearest quarter turn: [-1/2, 1/2).
    auto signed_fraction = static_cast<__int128>(fraction);  // fraction - 1 when its top bit is set
    if (signed_fraction < 0) quadrant = (quadrant + 1) & 3;
    double f_hi = static_cast<double>(signed_fraction);
    double f_lo = static_cast<double>(signed_fraction - static_cast<__int128>(f_hi));
    f_hi *= 0x1p-128;
    f_lo *= 0x1p-128;
    // (f_hi + f_lo) * pi/2 in double-double.
    double product, error;
    TwoProduct(f_hi, kPiOver2Hi, product, error);
    error += f_hi * kPiOver2Lo + f_lo * kPiOver2Hi;
    hi = product + error;
    lo = error - (hi - product);
    if (x < 0) {
        hi = -hi;
        lo = -lo;
        quadrant = (4 - quadrant) & 3;
    }
    return quadrant;
}

// sin(x + y) for |x| <= pi/4, y a small correction of x.
double SinKernel(double x, double y, bool has_tail) {
    constexpr double S1 = -1.66666666666666324348e-01;
    constexpr double S2 = 8.33333333332248946124e-03;
    constexpr double S3 = -1.98412698298579493134e-04;
    constexpr double S4 = 2.75573137070700676789e-06;
    constexpr double S5 = -2.50507602534068634195e-08;
    constexpr double S6 = 1.58969099521155010221e-10;
    double z = x * x;
    double v = z * x;
    double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    if (!has_tail) return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi/4.
double CosKernel(double x, double y) {
    constexpr double C1 = 4.16666666666666019037e-02;
    constexpr double C2 = -1.38888888888741095749e-03;
    constexpr double C3 = 2.48015872894767294178e-05;
    constexpr double C4 = -2.75573143513906633035e-07;
    constexpr double C5 = 2.08757232129817482790e-09;
    constexpr double C6 = -1.13596475577881948265e-11;
    double z = x * x;
    double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    double hz = 0.5 * z;
    double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// tan(x + y) for |x| <= pi/4 (about), y a small correction of x; with
// odd set, -1/tan(x + y). Below one unit in the last place: near pi/4 the
// argument is folded to pi/4 - x, and the reciprocal is formed in pieces
// instead of by one division.
double TanKernel(double x, double y, bool odd) {
    constexpr double T[] = {3.33333333333334091986e-01, 1.33333333333201242699e-01, 5.39682539762260521377e-02,
                            2.18694882948595424599e-02, 8.86323982359930005737e-03, 3.59207910759131235356e-03,
                            1.45620945432529025516e-03, 5.88041240820264096874e-04, 2.46463134818469906812e-04,
                            7.81794442939557092300e-05, 7.14072491382608190305e-05, -1.85586374855275456654e-05,
                            2.59073051863633712884e-05};
    constexpr double kPio4 = 7.85398163397448278999e-01;
    constexpr double kPio4Lo = 3.06161699786838301793e-17;
    // -1/(x + y) with the quotient's error corrected; w = x + y rounded, r its
    // tail relative to x.
    auto negative_reciprocal = [](double x, double w, double r) {
        double z = WithLowWordCleared(w);
        double v = r - (z - x);  // z + v = x + r
        double a = -1.0 / w;
        double t = WithLowWordCleared(a);
        double s = 1.0 + t * z;
        return t + a * (s + t * v);
    };
    const std::uint32_t ix = HighWord(x) & 0x7fffffff;
    if (ix < 0x3e300000) {  // |x| < 2^-28
        if (!odd) return x;
        return negative_reciprocal(x, x + y, y);
    }
    const bool folded = ix >= 0x3fe59428;  // |x| >= 0.6744
    const bool negative = std::signbit(x);
    if (folded) {
        if (negative) {
            x = -x;
            y = -y;
        }
        x = (kPio4 - x) + (kPio4Lo - y);
        y = 0.0;
    }
    const double z = x * x;
    const double w = z * z;
    // x^5 (T1 + x^4 T3 + ...) + x^5 x^2 (T2 + x^4 T4 + ...)
    double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    const double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    const double s = z * x;
    r = y + z * (s * (r + v) + y);
    r += T[0] * s;
    const double sum = x + r;
    if (folded) {
        const double iy = odd ? -1.0 : 1.0;
        const double folded_result = iy - 2.0 * (x - (sum * sum / (sum + iy) - r));
        return negative ? -folded_result : folded_result;
    }
    if (!odd) return sum;
    return negative_reciprocal(x, sum, r);
}

// ---------------------------------------------------------------------------
// Arc functions.

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kPiLo = 1.2246467991473531772e-16;
constexpr double kPio2Hi = 1.57079632679489655800e+00;
constexpr double kPio2Lo = 6.12323399573676603587e-17;
constexpr double kPio4Hi = 7.85398163397448278999e-01;

// The rational approximation shared by Asin and Acos: asin(x) = x + x*R(x*x).
double AsinRational(double t) {
    constexpr double pS0 = 1.66666666666666657415e-01;
    constexpr double pS1 = -3.25565818622400915405e-01;
    constexpr double pS2 = 2.01212532134862925881e-01;
    constexpr double pS3 = -4.00555345006794114027e-02;
    constexpr double pS4 = 7.91534994289814532176e-04;
    constexpr double pS5 = 3.47933107596021167570e-05;
    constexpr double qS1 = -2.40339491173441421878e+00;
    constexpr double qS2 = 2.02094576023350569471e+00;
    constexpr double qS3 = -6.88283971605453293030e-01;
    constexpr double qS4 = 7.70381505559019352791e-02;
    double p = t * (pS0 + t * (pS1 + t * (pS2 + t * (pS3 + t * (pS4 + t * pS5)))));
    double q = 1.0 + t * (qS1 + t * (qS2 + t * (qS3 + t * qS4)));
    return p / q;
}

#if QUARRIX_FUSED_INSTRUCTION
// The processor's fused multiply-add (FMA3), which IEEE 754 defines to round
// a·b + c once, exactly like FusedMultiplyAddInSoftware. Compiled for FMA3
// alone; called only where the processor has it and the system saves the
// registers it uses (both part of what __builtin_cpu_supports reports).
__attribute__((target("fma"))) double FusedInstruction(double a, double b, double c) {
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}

bool ProcessorFuses() {
    __builtin_cpu_init();  // this may run before the runtime's own detection
    return __builtin_cpu_supports("fma") != 0;
}

// False until this file's initialisation has run: a call before then takes
// the software path, with the same result.
const bool kProcessorFuses = ProcessorFuses();
#endif

}  // namespace

bool FusedMultiplyAddUsesProcessor() {
#if QUARRIX_FUSED_INSTRUCTION
    return kProcessorFuses;
#else
    return false;
#endif
}

double FusedMultiplyAdd(double a, double b, double c) {
#if QUARRIX_FUSED_INSTRUCTION
    // Special values keep the software path's answers (the NaN it returns is
    // then the one a·b + c gives).
    if (kProcessorFuses && std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) return FusedInstruction(a, b, c);
#endif
    return FusedMultiplyAddInSoftware(a, b, c);
}

double FusedMultiplyAddInSoftware(double a, double b, double c) {
    if (!std::isfinite(a) || !std::isfinite(b)) return a * b + c;  // the exact product is inf or NaN already
    if (!std::isfinite(c)) return c;
    if (a == 0 || b == 0) return a * b + c;  // exact zero product: the IEEE sum gets the zero signs right
    if (c == 0) return a * b;                // one rounding of a non-zero product, its own sign
    Unpacked ua = Unpack(a);
    Unpacked ub = Unpack(b);
    Unpacked uc = Unpack(c);
    bool product_negative = std::signbit(a) != std::signbit(b);
    bool c_negative = std::signbit(c);
    // Both terms normalised with their leading bit at bit 125 (two bits of headroom).
    U128 p = static_cast<U128>(ua.mantissa) * ub.mantissa;
    int p_shift = 125 - HighestBit(p);
    p <<= p_shift;
    int p_exponent = ua.exponent + ub.exponent - p_shift;
    U128 q = uc.mantissa;
    int q_shift = 125 - HighestBit(q);
    q <<= q_shift;
    int q_exponent = uc.exponent - q_shift;
    // x is the term of larger magnitude.
    bool p_larger = p_exponent > q_exponent || (p_exponent == q_exponent && p >= q);
    U128 x = p_larger ? p : q;
    U128 y = p_larger ? q : p;
    int exponent = p_larger ? p_exponent : q_exponent;
    bool x_negative = p_larger ? product_negative : c_negative;
    y = ShiftRightSticky(y, std::abs(p_exponent - q_exponent));
    U128 sum = product_negative == c_negative ? x + y : x - y;
    if (sum == 0) return 0.0;  // exact cancellation gives +0 when rounding to nearest
    return RoundToDouble(x_negative, sum, exponent);
}

double Sin(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) <= kPio4Hi) {
        if (std::fabs(x) < 0x1p-27) return x;
        return SinKernel(x, 0.0, false);
    }
    double hi, lo;
    switch (ReduceQuarterTurns(x, hi, lo)) {
        case 0:
            return SinKernel(hi, lo, true);
        case 1:
            return CosKernel(hi, lo);
        case 2:
            return -SinKernel(hi, lo, true);
        default:
            return -CosKernel(hi, lo);
    }
}

double Cos(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) <= kPio4Hi) {
        if (std::fabs(x) < 0x1p-27) return 1.0;
        return CosKernel(x, 0.0);
    }
    double hi, lo;
    switch (ReduceQuarterTurns(x, hi, lo)) {
        case 0:
            return CosKernel(hi, lo);
        case 1:
            return -SinKernel(hi, lo, true);
        case 2:
            return -CosKernel(hi, lo);
        default:
            return SinKernel(hi, lo, true);
    }
}

double Tan(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) <= kPio4Hi) {
        if (std::fabs(x) < 0x1p-27) return x;
        return TanKernel(x, 0.0, false);
    }
    double hi, lo;
    const int quadrant = ReduceQuarterTurns(x, hi, lo);
    return TanKernel(hi, lo, (quadrant & 1) != 0);
}

double Atan(double x) {
    constexpr double atanhi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01, 9.82793723247329054082e-01,
                                 1.57079632679489655800e+00};
    constexpr double atanlo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17, 1.39033110312309984516e-17,
                                 6.12323399573676603587e-17};
    constexpr double aT[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
                             -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                             6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
                             -3.65315727442169155270e-02, 1.62858201153657823623e-02};
    std::uint32_t hx = HighWord(x);
    std::uint32_t ix = hx & 0x7fffffff;
    bool negative = (hx >> 31) != 0;
    if (ix >= 0x44100000) {  // |x| >= 2^66
        if (std::isnan(x)) return x + x;
        return negative ? -atanhi[3] - atanlo[3] : atanhi[3] + atanlo[3];
    }
    int id;
    if (ix < 0x3fdc0000) {              // |x| < 0.4375
        if (ix < 0x3e400000) return x;  // |x| < 2^-27
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3ff30000) {      // |x| < 1.1875
            if (ix < 0x3fe60000) {  // 7/16 <= |x| < 11/16
                id = 0;
                x = (2.0 * x - 1.0) / (2.0 + x);
            } else {  // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        } else if (ix < 0x40038000) {  // |x| < 2.4375
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        } else {  // 2.4375 <= |x| < 2^66
            id = 3;
            x = -1.0 / x;
        }
    }
    double z = x * x;
    double w = z * z;
    double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0) return x - x * (s1 + s2);
    z = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return negative ? -z : z;
}

double Atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (x == 1.0) return Atan(y);
    bool y_negative = std::signbit(y);
    bool x_negative = std::signbit(x);
    int m = (y_negative ? 1 : 0) | (x_negative ? 2 : 0);
    if (y == 0) {
        switch (m) {
            case 0:
            case 1:
                return y;  // atan2(+-0, +anything) = +-0
            case 2:
                return kPi + kPiLo;
            default:
                return -kPi - kPiLo;
        }
    }
    if (x == 0) return y_negative ? -kPio2Hi - kPio2Lo : kPio2Hi + kPio2Lo;
    if (std::isinf(x)) {
        if (std::isinf(y)) {
            switch (m) {
                case 0:
                    return kPio4Hi + kPiLo / 4;
                case 1:
                    return -kPio4Hi - kPiLo / 4;
                case 2:
                    return 3.0 * kPio4Hi + 3.0 * kPiLo / 4;
                default:
                    return -3.0 * kPio4Hi - 3.0 * kPiLo / 4;
            }
        }
        switch (m) {
            case 0:
                return 0.0;
            case 1:
                return -0.0;
            case 2:
                return kPi + kPiLo;
            default:
                return -kPi - kPiLo;
        }
    }
    if (std::isinf(y)) return y_negative ? -kPio2Hi - kPio2Lo : kPio2Hi + kPio2Lo;
    // The exponent difference decides whether the quotient is usable.
    int k = (static_cast<int>(HighWord(y) & 0x7ff00000) - static_cast<int>(HighWord(x) & 0x7ff00000)) >> 20;
    double z;
    if (k > 60) {
        z = kPio2Hi + 0.5 * kPiLo;  // |y/x| > 2^60
        m &= 1;
    } else if (x_negative && k < -60) {
        z = 0.0;  // 0 > |y|/x > -2^-60
    } else {
        z = Atan(std::fabs(y / x));
    }
    switch (m) {
        case 0:
            return z;
        case 1:
            return -z;
        case 2:
            return kPi - (z - kPiLo);
        default:
            return (z - kPiLo) - kPi;
    }
}

double Asin(double x) {
    std::uint32_t hx = HighWord(x);
    std::uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) {  // |x| >= 1
        if (((ix - 0x3ff00000) | LowWord(x)) == 0) return x * kPio2Hi + x * kPio2Lo;
        return (x - x) / (x - x);  // NaN
    }
    if (ix < 0x3fe00000) {              // |x| < 0.5
        if (ix < 0x3e500000) return x;  // |x| < 2^-26
        return x + x * AsinRational(x * x);
    }
    double w = 1.0 - std::fabs(x);
    double t = w * 0.5;
    double r = AsinRational(t);
    double s = std::sqrt(t);
    if (ix >= 0x3fef3333) {  // |x| > 0.975
        t = kPio2Hi - (2.0 * (s + s * r) - kPio2Lo);
    } else {
        double f = WithLowWordCleared(s);
        double c = (t - f * f) / (s + f);
        double p = 2.0 * s * r - (kPio2Lo - 2.0 * c);
        double q = kPio4Hi - 2.0 * f;
        t = kPio4Hi - (p - q);
    }
    return (hx >> 31) == 0 ? t : -t;
}

double Acos(double x) {
    std::uint32_t hx = HighWord(x);
    std::uint32_t ix = hx & 0x7fffffff;
    bool negative = (hx >> 31) != 0;
    if (ix >= 0x3ff00000) {  // |x| >= 1
        if (((ix - 0x3ff00000) | LowWord(x)) == 0) return negative ? kPi + 2.0 * kPio2Lo : 0.0;
        return (x - x) / (x - x);  // NaN
    }
    if (ix < 0x3fe00000) {  // |x| < 0.5
        if (ix <= 0x3c600000) return kPio2Hi + kPio2Lo;
        double r = AsinRational(x * x);
        return kPio2Hi - (x - (kPio2Lo - x * r));
    }
    if (negative) {  // x < -0.5
        double z = (1.0 + x) * 0.5;
        double s = std::sqrt(z);
        double w = AsinRational(z) * s - kPio2Lo;
        return kPi - 2.0 * (s + w);
    }
    double z = (1.0 - x) * 0.5;  // x > 0.5
    double s = std::sqrt(z);
    double f = WithLowWordCleared(s);
    double c = (z - f * f) / (s + f);
    double w = AsinRational(z) * s + c;
    return 2.0 * (f + w);
}

double Exp(double x) {
    constexpr double kOverflow = 7.09782712893383973096e+02;
    constexpr double kUnderflow = -7.45133219101941108420e+02;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    constexpr double P1 = 1.66666666666666019037e-01;
    constexpr double P2 = -2.77777777770155933842e-03;
    constexpr double P3 = 6.61375632143793436117e-05;
    constexpr double P4 = -1.65339022054652515390e-06;
    constexpr double P5 = 4.13813679705723846039e-08;
    if (std::isnan(x)) return x + x;
    if (x > kOverflow) return std::numeric_limits<double>::infinity();
    if (x < kUnderflow) return 0.0;
    std::uint32_t ix = HighWord(x) & 0x7fffffff;
    bool negative = std::signbit(x);
    double hi = 0, lo = 0;
    int k = 0;
    if (ix > 0x3fd62e42) {      // |x| > 0.5 ln2
        if (ix < 0x3ff0a2b2) {  // |x| < 1.5 ln2
            hi = negative ? x + kLn2Hi : x - kLn2Hi;
            lo = negative ? -kLn2Lo : kLn2Lo;
            k = negative ? -1 : 1;
        } else {
            k = static_cast<int>(kInvLn2 * x + (negative ? -0.5 : 0.5));
            double t = k;
            hi = x - t * kLn2Hi;
            lo = t * kLn2Lo;
        }
        x = hi - lo;
    } else if (ix < 0x3e300000) {  // |x| < 2^-28
        return 1.0 + x;
    }
    double t = x * x;
    double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0) return 1.0 - ((x * c) / (c - 2.0) - x);
    double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    if (k >= -1021) {
        if (k == 1024) return y * 2.0 * 0x1p1023;
        return y * PowerOfTwo(k);
    }
    return y * PowerOfTwo(k + 1000) * 0x1p-1000;
}

double Log(double x) {
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double Lg1 = 6.666666666666735130e-01;
    constexpr double Lg2 = 3.999999999940941908e-01;
    constexpr double Lg3 = 2.857142874366239149e-01;
    constexpr double Lg4 = 2.222219843214978396e-01;
    constexpr double Lg5 = 1.818357216161805012e-01;
    constexpr double Lg6 = 1.531383769920937332e-01;
    constexpr double Lg7 = 1.479819860511658591e-01;
    if (std::isnan(x)) return x + x;
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return x;
    int k = 0;
    auto hx = static_cast<std::int32_t>(HighWord(x));
    if (hx < 0x00100000) {  // subnormal
        k -= 54;
        x *= 0x1p54;
        hx = static_cast<std::int32_t>(HighWord(x));
    }
    k += (hx >> 20) - 1023;
    hx &= 0x000fffff;
    std::int32_t i = (hx + 0x95f64) & 0x100000;
    x = WithHighWord(x, static_cast<std::uint32_t>(hx | (i ^ 0x3ff00000)));  // x or x/2 in [sqrt(2)/2, sqrt(2))
    k += i >> 20;
    double f = x - 1.0;
    double dk = k;
    if ((0x000fffff & (2 + hx)) < 3) {  // -2^-20 <= f < 2^-20
        if (f == 0) return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
        double r = f * f * (0.5 - 0.33333333333333333 * f);
        if (k == 0) return f - r;
        return dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
    }
    double s = f / (2.0 + f);
    double z = s * s;
    std::int32_t lower = hx - 0x6147a;
    double w = z * z;
    std::int32_t upper = 0x6b851 - hx;
    double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    double r = t2 + t1;
    if ((lower | upper) > 0) {
        double hfsq = 0.5 * f * f;
        if (k == 0) return f - (hfsq - s * (hfsq + r));
        return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
    }
    if (k == 0) return f - s * (f - r);
    return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

double Sqrt(double x) {
    return std::sqrt(x);
}
float Sqrt(float x) {
    return std::sqrt(x);
}

}  // namespace quarrix::physics
