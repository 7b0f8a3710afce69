#include "physics/scalar_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quarrix::physics {
namespace {

std::uint64_t Bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Distance in representable doubles (both finite, same sign).
std::int64_t UlpDistance(double a, double b) {
    auto ordered = [](double x) {
        auto u = static_cast<std::int64_t>(Bits(x));
        return u < 0 ? std::numeric_limits<std::int64_t>::min() - u : u;
    };
    std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMin = std::numeric_limits<double>::denorm_min();

struct FmaCase {
    double a, b, c, expected;
};

TEST(FusedMultiplyAdd, RoundsOnceAndExactly) {
    const FmaCase cases[] = {
        // The product's low bits decide; a separate rounding would give 0.
        {1.0 + 0x1p-52, 1.0 - 0x1p-53, -1.0, 0x1.ffffffffffffep-54},
        {0x1.0000000000001p0, 0x1.0000000000001p0, -0x1.0000000000002p0, 0x1p-104},
        // Just below a rounding midpoint: the tiny addend must not tip it.
        {0x1.fffffffffffffp-1, 0x1.0000000000001p0, 0x1p-106, 1.0},
        // Just above a midpoint: rounds up (a rounded product would tie to even).
        {1.0 + 0x1p-52, 1.0 + 0x1p-52, 0x1p-53, 0x1.0000000000003p0},
        // Ties go to even.
        {1.0, 1.0, 0x1p-53, 1.0},
        {1.0 + 0x1p-52, 1.0, 0x1p-53, 1.0 + 0x1p-51},
        // Subnormal results, and a tie rounding up into the normal range.
        {0x1p-1000, 0x1p-70, 0x1p-1073, 0x1.2p-1070},
        {0x1p-1000, 0x1p-75, 0x1.fffffffffffffp-1022, 0x1p-1021},
        // A product beyond the double range that the addend brings back.
        {0x1p1000, 0x1p24, -0x1p1023, 0x1p1023},
        {0x1p600, 0x1p600, 1.0, kInf},
    };
    for (const auto fma : {FusedMultiplyAdd, FusedMultiplyAddInSoftware}) {
        for (const FmaCase& c : cases) {
            const double got = fma(c.a, c.b, c.c);
            EXPECT_EQ(Bits(got), Bits(c.expected))
                << std::hexfloat << c.a << " " << c.b << " " << c.c << " -> " << got;
        }
    }
}

TEST(FusedMultiplyAdd, KeepsSignedZerosAndSpecialValues) {
    for (const auto fma : {FusedMultiplyAdd, FusedMultiplyAddInSoftware}) {
        EXPECT_EQ(Bits(fma(0.0, 5.0, -0.0)), Bits(0.0));
        EXPECT_EQ(Bits(fma(-0.0, 5.0, -0.0)), Bits(-0.0));
        EXPECT_EQ(Bits(fma(2.0, 3.0, -6.0)), Bits(0.0));     // exact cancellation gives +0
        EXPECT_EQ(Bits(fma(-kMin, kMin, 0.0)), Bits(-0.0));  // non-zero product rounding to -0
        EXPECT_EQ(fma(2.0, 3.0, kInf), kInf);
        EXPECT_EQ(fma(1e300, 1e300, -kInf), -kInf);
        EXPECT_TRUE(std::isnan(fma(kInf, 0.0, 1.0)));
        EXPECT_TRUE(std::isnan(fma(kInf, 1.0, -kInf)));
        EXPECT_TRUE(std::isnan(fma(std::nan(""), 1.0, 1.0)));
    }
}

// Where the processor has a fused instruction, it is an independent
// reference for the software path: both must give every bit the same, so
// that a client on a processor without one computes what the others do.
// Random bit patterns (subnormals included), the integrator's float times
// double plus float, and sums that cancel all but a few bits.
TEST(FusedMultiplyAdd, SoftwareMatchesTheProcessorsInstruction) {
    if (!FusedMultiplyAddUsesProcessor()) GTEST_SKIP() << "this processor has no fused multiply-add instruction";
    std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
    auto next = [&seed] {
        seed += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    auto from_bits = [](std::uint64_t u) {
        double x;
        std::memcpy(&x, &u, sizeof x);
        return x;
    };
    // A finite double with a random sign, mantissa and an exponent within
    // `span` of 2^0 (all exponents for span 1024).
    auto finite = [&](int span) {
        const std::uint64_t r = next();
        const auto biased = static_cast<std::uint64_t>(1023 + static_cast<int>(r % (2 * span)) - span);
        return from_bits((r & 0x8000000000000000ULL) | ((std::min<std::uint64_t>(biased, 2046)) << 52) |
                         (next() & 0xfffffffffffffULL));
    };
    int differing = 0;
    for (int k = 0; k < 120000; ++k) {
        double a = 0.0, b = 0.0, c = 0.0;
        switch (k % 4) {
            case 0:
                a = finite(1024), b = finite(1024), c = finite(1024);
                break;
            case 1:
                a = static_cast<float>(finite(20)), b = finite(4), c = static_cast<float>(finite(30));
                break;
            case 2: {
                a = finite(40), b = finite(40);
                const double product = a * b;
                c = -product + product * static_cast<double>(static_cast<std::int64_t>(next() % 64) - 32) * 0x1p-52;
                break;
            }
            default:
                a = finite(8), b = finite(8), c = finite(16);
                if (next() % 8 == 0) c = static_cast<double>(next() % 3) * from_bits(next() & 0xfffffffffffffULL);
                break;
        }
        const double software = FusedMultiplyAddInSoftware(a, b, c);
        const double processor = FusedMultiplyAdd(a, b, c);
        if (Bits(software) != Bits(processor) && ++differing <= 5) {
            ADD_FAILURE() << std::hexfloat << a << " * " << b << " + " << c << ": software " << software
                          << ", processor " << processor;
        }
    }
    EXPECT_EQ(differing, 0);
}

struct FunctionCase {
    const char* name;
    double (*function)(double);
    double x;
    double correctly_rounded;
    int tolerance_ulps;
};

double TanF(double x) {
    return Tan(x);
}

TEST(ScalarFunctions, StayWithinTheirErrorBound) {
    const FunctionCase cases[] = {
        {"sin", Sin, 0.5, 0x1.eaee8744b05f0p-2, 1},
        {"cos", Cos, 0.5, 0x1.c1528065b7d50p-1, 1},
        {"sin", Sin, 2.0, 0x1.d18f6ead1b446p-1, 1},
        {"cos", Cos, 2.0, -0x1.aa22657537205p-2, 1},
        {"sin", Sin, 3.0, 0x1.210386db6d55bp-3, 1},
        {"cos", Cos, 3.0, -0x1.fae04be85e5d2p-1, 1},
        {"sin", Sin, 10.0, -0x1.1689ef5f34f52p-1, 1},
        {"cos", Cos, 100.0, 0x1.b981dbf665fdfp-1, 1},
        {"sin", Sin, 1e6, -0x1.6664b2568d867p-2, 1},
        {"cos", Cos, 1e6, 0x1.df9df9906d32cp-1, 1},
        {"sin", Sin, 1e22, -0x1.b453ab76bf397p-1, 1},
        {"cos", Cos, 1e22, 0x1.0be2cef01c8f4p-1, 1},
        {"exp", Exp, 1.0, 0x1.5bf0a8b145769p+1, 1},
        {"exp", Exp, -0.5, 0x1.368b2fc6f960ap-1, 1},
        {"log", Log, 10.0, 0x1.26bb1bbb55516p+1, 1},
        {"log", Log, 0.3, -0x1.34378fcbda721p+0, 1},
        {"asin", Asin, 0.3, 0x1.380159e14f6ffp-2, 1},
        {"acos", Acos, -0.7, 0x1.2c501446cd5f1p+1, 1},
        {"tan", TanF, 1.2, 0x1.493c43acb164dp+1, 1},
        {"tan", TanF, 0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53, 1},  // next to pi/2
        {"tan", TanF, 2.0, -0x1.17af62e0950f8p+1, 1},
        {"tan", TanF, 3.0, -0x1.23ef71254b86fp-3, 1},
        // Huge arguments where a quotient of sine and cosine is two units off.
        {"tan", TanF, -0x1.9c58d056206e1p+701, 0x1.f84277bb2875fp-1, 1},
        {"tan", TanF, 0x1.42b0853b68925p+180, -0x1.fb7e327375afbp+6, 1},
        {"tan", TanF, -0x1.4f4e0c5d8fd69p+337, -0x1.ee93adf563a7dp+2, 1},
    };
    for (const FunctionCase& c : cases) {
        EXPECT_LE(UlpDistance(c.function(c.x), c.correctly_rounded), c.tolerance_ulps) << c.name << "(" << c.x << ")";
    }
    EXPECT_LE(UlpDistance(Atan2(1.0, 2.0), 0x1.dac670561bb4fp-2), 2);
    EXPECT_LE(UlpDistance(Atan2(-3.0, -4.0), -0x1.3fc176b7a8560p+1), 2);
}

TEST(ScalarFunctions, FollowTheSignedZeroAndQuadrantRules) {
    EXPECT_EQ(Bits(Atan2(-0.0, 1.0)), Bits(-0.0));
    EXPECT_EQ(Bits(Atan2(0.0, 1.0)), Bits(0.0));
    EXPECT_EQ(Atan2(0.0, -1.0), 0x1.921fb54442d18p+1);
    EXPECT_EQ(Atan2(-0.0, -0.0), -0x1.921fb54442d18p+1);
    EXPECT_EQ(Atan2(1.0, 0.0), 0x1.921fb54442d18p+0);
    EXPECT_EQ(Bits(Sin(-0.0)), Bits(-0.0));
    EXPECT_EQ(Sin(-2.5), -Sin(2.5));
    EXPECT_EQ(Cos(-2.5), Cos(2.5));
    EXPECT_EQ(Exp(0.0), 1.0);
    EXPECT_EQ(Log(1.0), 0.0);
    EXPECT_EQ(Exp(-1000.0), 0.0);
    EXPECT_EQ(Exp(1000.0), kInf);
    EXPECT_EQ(Log(0.0), -kInf);
    EXPECT_TRUE(std::isnan(Log(-1.0)));
    EXPECT_TRUE(std::isnan(Asin(1.5)));
    EXPECT_TRUE(std::isnan(Sin(kInf)));
    EXPECT_EQ(Acos(1.0), 0.0);
    EXPECT_EQ(Asin(1.0), 0x1.921fb54442d18p+0);
}

}  // namespace
}  // namespace quarrix::physics
