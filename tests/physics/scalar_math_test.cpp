#include "physics/scalar_math.h"

#include <gtest/gtest.h>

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
    for (const FmaCase& c : cases) {
        const double got = FusedMultiplyAdd(c.a, c.b, c.c);
        EXPECT_EQ(Bits(got), Bits(c.expected)) << std::hexfloat << c.a << " " << c.b << " " << c.c << " -> " << got;
    }
}

TEST(FusedMultiplyAdd, KeepsSignedZerosAndSpecialValues) {
    EXPECT_EQ(Bits(FusedMultiplyAdd(0.0, 5.0, -0.0)), Bits(0.0));
    EXPECT_EQ(Bits(FusedMultiplyAdd(-0.0, 5.0, -0.0)), Bits(-0.0));
    EXPECT_EQ(Bits(FusedMultiplyAdd(2.0, 3.0, -6.0)), Bits(0.0));     // exact cancellation gives +0
    EXPECT_EQ(Bits(FusedMultiplyAdd(-kMin, kMin, 0.0)), Bits(-0.0));  // non-zero product rounding to -0
    EXPECT_EQ(FusedMultiplyAdd(2.0, 3.0, kInf), kInf);
    EXPECT_EQ(FusedMultiplyAdd(1e300, 1e300, -kInf), -kInf);
    EXPECT_TRUE(std::isnan(FusedMultiplyAdd(kInf, 0.0, 1.0)));
    EXPECT_TRUE(std::isnan(FusedMultiplyAdd(kInf, 1.0, -kInf)));
    EXPECT_TRUE(std::isnan(FusedMultiplyAdd(std::nan(""), 1.0, 1.0)));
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
