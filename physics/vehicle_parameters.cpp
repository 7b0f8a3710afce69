/*
 * Evaluates the vehicle parameter data: linear interpolation of evenly sampled curves, a jet
 * feedback output built from four such curves, and box mass and inertias from a shape's bounds and
 * a density. The functions share no state.
 */
#include "physics/vehicle_parameters.h"

#include <algorithm>

#include <cmath>
#include "physics/scalar_math.h"

namespace quarrix::physics {
float EvaluateCurve(const Curve& curve, float x) {
    const std::size_t n = curve.size();
    if (n == 0) return 0.0f;
    if (n == 1 || x <= 0.0f || std::isnan(x)) return curve.front();
    if (x >= 1.0f) return curve.back();
    const auto m = static_cast<float>(n - 1);
    // The interval is the floor of m·x, held at n - 2 so that an x just under 1 still has a right
    // neighbour; t is the position within that interval. Example: curve {0, 10, 30} with x = 0.75
    // gives m = 2, i = 1, step 0.5, t = 0.5 and 10 + 0.5·20 = 20.
    const auto i = std::min(static_cast<std::size_t>(m * x), n - 2);
    const float step = static_cast<float>(i) * (1.0f / m);
    const auto t = static_cast<float>((static_cast<double>(x) - step) * m);
    return static_cast<float>(curve[i] + static_cast<double>(t) * (static_cast<double>(curve[i + 1]) - curve[i]));
}

float FeedbackTable::Evaluate(float error, float rate) const {
    const float inverse_error = 1.0f / abs_max_error;
    const float inverse_prime = 1.0f / abs_max_prime;
    float e = ClampToUnit(error * inverse_error);
    float p = ClampToUnit(rate * inverse_prime);
    float a = ClampToUnit(static_cast<float>(static_cast<double>(mul_error) * error * inverse_error));
    float b = ClampToUnit(static_cast<float>(static_cast<double>(mul_prime) * inverse_prime * rate));
    // The signs come from the mul-scaled a and b. The curves are read at the magnitudes and the
    // signs are restored afterwards, so raw and cor act as odd functions. The damper curves take
    // the other input: prm is read at the error and err at the rate.
    const bool error_negative = a < 0.0f;
    const bool rate_negative = b < 0.0f;
    if (error_negative) a = -a, e = -e;
    if (rate_negative) b = -b, p = -p;
    float response = EvaluateCurve(raw, a);
    float correction = -EvaluateCurve(cor, b);
    float rate_damping = 1.0f;
    float error_damping = 1.0f;
    if (use_damper) {
        rate_damping = EvaluateCurve(prm, e);
        error_damping = EvaluateCurve(err, p);
    }
    if (error_negative) response = -response;
    if (rate_negative) correction = -correction;
    const auto out = static_cast<float>(static_cast<double>(rate_damping) * correction +
                                        static_cast<double>(error_damping) * response);
    return ClampToUnit(out) * abs_out;
}

MassProperties BoxMassProperties(const CollisionShape& shape, float density, float friction, float linear_drag,
                                 float angular_drag) {
    const Vec3 size = shape.max - shape.min;
    const float sx2 = size.x * size.x, sy2 = size.y * size.y, sz2 = size.z * size.z;
    MassProperties result;
    // Example: a 2×1×1 box of density 1 gives mass 2 and inertia_x = 2·1·1/12 ≈ 0.167.
    result.mass = ((size.y * size.x) * size.z) * density;
    result.inertia_x = ((result.mass * sy2) * sz2) / 12.0f;
    result.inertia_y = ((sx2 * result.mass) * sz2) / 12.0f;
    result.inertia_z = ((sx2 * result.mass) * sy2) / 12.0f;
    result.friction = friction;
    result.linear_drag = linear_drag;
    result.angular_drag = angular_drag;
    return result;
}

}  // namespace quarrix::physics
