#pragma once
// Scalar functions of the physics with results that do not depend on the
// platform's maths library.
//
// The client predicts its vehicle on the same numbers as the game server, and
// the Windows and Linux maths libraries differ in the last bit of sin, cos,
// atan2, exp and log (the Windows runtime's fma is not even fused). Every
// transcendental function the physics calls therefore goes through this file:
// the implementations use nothing but IEEE double arithmetic (+, -, *, /,
// sqrt, all correctly rounded by the hardware), so both builds give the same
// bits. Most results are correctly rounded; the error stays below one unit in
// the last place of the double result (two for Atan2), for every finite
// argument, and the physics rounds almost every such result to float.
//
// FusedMultiplyAdd is exact: a·b + c rounded once to nearest-even, signed
// zeros, infinities and subnormals included. It uses the processor's fused
// instruction where there is one (the same result by IEEE 754) and integer
// arithmetic elsewhere.

namespace quarrix::physics {

inline constexpr float kQuarterTurn = 1.5707964f;  // π/2 as a float

double FusedMultiplyAdd(double a, double b, double c);
// The integer arithmetic FusedMultiplyAdd falls back on, always, and whether
// FusedMultiplyAdd uses the processor's instruction for finite arguments.
double FusedMultiplyAddInSoftware(double a, double b, double c);
bool FusedMultiplyAddUsesProcessor();

double Sin(double x);
double Cos(double x);
double Tan(double x);
double Atan(double x);
double Atan2(double y, double x);
double Asin(double x);
double Acos(double x);
double Exp(double x);
double Log(double x);
double Sqrt(double x);  // correctly rounded by IEEE 754 everywhere
float Sqrt(float x);

// v limited to [-1, 1]; NaN stays NaN.
inline float ClampToUnit(float v) {
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v;
}

}  // namespace quarrix::physics
