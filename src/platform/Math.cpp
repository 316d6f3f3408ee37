/*
 * Implements the rotation, matrix and stepping maths that is too long for the header. Rotations
 * are built as quaternions from an axis, Euler angles or a view direction, and TRS turns one into
 * the upper 3x3 of a column-major matrix. The rotation formulas expect unit quaternions and do not
 * normalize their input; Slerp normalizes its result. Products apply the right-hand operand first,
 * for quaternions and matrices alike.
 */
#include "platform/Math.h"

namespace tints {

Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float dist = d.Magnitude();
    // Returning target itself avoids overshoot, and the tiny-distance test keeps the division
    // below from dividing by zero. From 0 to 10 with maxDelta 3 the step is 10 / 10 * 3 = 3.
    if (dist <= maxDelta || dist < 1e-9f) return target;
    return current + d / dist * maxDelta;
}

// The axis may have any length above 1e-5, as it is normalized first. Quaternions hold half the
// angle: 90 degrees about up gives (0, 0.7071, 0, 0.7071).
Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::Euler(float x, float y, float z) {
    return AngleAxis(y, Vec3::Up()) * AngleAxis(x, Vec3::Right()) * AngleAxis(z, Vec3::Forward());
}

Vec3 Quat::operator*(Vec3 v) const {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    Vec3 q{x, y, z};
    // With q a 90 degree turn about y and v = +z, t is (1.4142, 0, 0), t * w is (1, 0, 0) and
    // Cross(q, t) is (0, 0, -1), so the result is +x.
    Vec3 t = Cross(q, v) * 2.0f;
    return v + t * w + Cross(q, t);
}

bool Quat::operator==(Quat o) const {
    float d = std::fabs(x * o.x + y * o.y + z * o.z + w * o.w);
    // The dot product is the cosine of half the angle between the rotations, so this accepts
    // differences up to about 0.16 degrees.
    return d > 1.0f - 1e-6f;
}

float Angle(Quat a, Quat b) {
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    // The absolute value above picks the shorter way round, so the result lies in 0..180. Identity
    // against a 90 degree turn gives d = 0.7071, acos 45 degrees, doubled to 90.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(std::fmin(d, 1.0f)) * kRad2Deg;
}

Quat Slerp(Quat a, Quat b, float t) {
    t = Clamp01(t);
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; flipping b makes the blend take the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    // Near d = 1 the sine below goes to zero, and rounding can push d past 1, where acos fails.
    // Plain linear weights are close enough there, and the final normalization restores unit
    // length.
    if (d > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        float th = std::acos(d);
        float s = std::sin(th);
        wa = std::sin((1 - t) * th) / s;
        wb = std::sin(t * th) / s;
    }
    Quat r{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    float n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return {r.x / n, r.y / n, r.z / n, r.w / n};
}

namespace {
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    // fmod keeps the sign of its input: -450 gives -90, then 270.
    if (r < 0) r += 360.0f;
    // Values a hair under a full turn become 0, so rounding noise around zero does not read as
    // 360.
    if (r >= 360.0f - 1e-4f) r = 0.0f;
    return r;
}
}  // namespace

Vec3 Quat::EulerAngles() const {
    // Rotation matrix R = Ry * Rx * Rz; read the angles back from its entries.
    float m02 = 2 * (x * z + w * y), m22 = 1 - 2 * (x * x + y * y);
    float m10 = 2 * (x * y + w * z), m11 = 1 - 2 * (x * x + z * z);
    float m12 = 2 * (y * z - w * x);
    float m00 = 1 - 2 * (y * y + z * z), m20 = 2 * (x * z - w * y);
    float ax, ay, az;
    // m12 is minus the sine of the x angle. Within about 0.26 degrees of straight up or down, y
    // and z turn about the same line and cannot be told apart, so z is set to 0 and y takes the
    // whole turn: Euler(90, 30, 10) reads back as (90, 20, 0).
    if (m12 < -0.99999f || m12 > 0.99999f) {
        ax = (m12 < 0 ? 90.0f : -90.0f);
        az = 0;
        ay = std::atan2(-m20, m00) * kRad2Deg;
    } else {
        // asin yields only -90..90, so a steeper x comes back as an equal rotation with other
        // angles: Euler(100, 0, 0) reads as (80, 180, 180).
        ax = std::asin(Clamp(-m12, -1.0f, 1.0f)) * kRad2Deg;
        ay = std::atan2(m02, m22) * kRad2Deg;
        az = std::atan2(m10, m11) * kRad2Deg;
    }
    return {Wrap360(ax), Wrap360(ay), Wrap360(az)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    if (f.SqrMagnitude() < 1e-12f) return Identity();
    Vec3 r = Cross(up, f);
    if (r.SqrMagnitude() < 1e-12f) r = Cross(Vec3{0, 0, 1} == f ? Vec3{1, 0, 0} : Vec3{0, 0, 1}, f);
    r = r.Normalized();
    // Forward is kept and up gives way: forward (0, 1, 1) with up +y gives r = +x and u = (0,
    // 0.707, -0.707).
    Vec3 u = Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    // The trace is 4w² - 1. Each branch divides by four times a component that is at least about
    // 0.5, which keeps s well away from zero. A half turn about y has trace -1 and takes the m11
    // branch: s = 4, q = (0, 1, 0, 0).
    float tr = m00 + m11 + m22;
    Quat q;
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q;
}

Mat4 Mat4::TRS(Vec3 t, Quat q, Vec3 s) {
    Mat4 r;
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // Each column is a rotated axis times its own scale, so points are scaled, then rotated, then
    // moved. The bottom row keeps the identity's 0, 0, 0, 1.
    r.At(0, 0) = (1 - 2 * (y * y + z * z)) * s.x;
    r.At(1, 0) = (2 * (x * y + w * z)) * s.x;
    r.At(2, 0) = (2 * (x * z - w * y)) * s.x;
    r.At(0, 1) = (2 * (x * y - w * z)) * s.y;
    r.At(1, 1) = (1 - 2 * (x * x + z * z)) * s.y;
    r.At(2, 1) = (2 * (y * z + w * x)) * s.y;
    r.At(0, 2) = (2 * (x * z + w * y)) * s.z;
    r.At(1, 2) = (2 * (y * z - w * x)) * s.z;
    r.At(2, 2) = (1 - 2 * (x * x + y * y)) * s.z;
    r.At(0, 3) = t.x;
    r.At(1, 3) = t.y;
    r.At(2, 3) = t.z;
    return r;
}

Mat4 Mat4::Perspective(float fovY, float aspect, float n, float f) {
    Mat4 r;
    float c = 1.0f / std::tan(fovY * kDeg2Rad * 0.5f);
    // A new Mat4 is the identity; its last 1 would otherwise be added to w.
    for (float& v : r.m) v = 0;
    // Left-handed view space (+z into the screen) to GL clip space.
    r.At(0, 0) = c / aspect;
    r.At(1, 1) = c;
    // Maps z = n to -1 and z = f to 1 after the divide by w, which is z itself. With n = 1 and f =
    // 3 the entries are 2 and -3: z = 1 gives -1 / 1, z = 3 gives 3 / 3. n and f must differ.
    r.At(2, 2) = (f + n) / (f - n);
    r.At(2, 3) = -2.0f * f * n / (f - n);
    r.At(3, 2) = 1.0f;
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    // Column by column, four rows at once: each element still sums 0 + the four
    // products in order, so the result is the same to the bit as one sum at a time.
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        const float b0 = o.m[c * 4], b1 = o.m[c * 4 + 1], b2 = o.m[c * 4 + 2], b3 = o.m[c * 4 + 3];
        // The leading 0.0f matters for the exact bits: it turns a sum of negative zeros into +0.
        for (int rr = 0; rr < 4; ++rr)
            r.m[c * 4 + rr] = 0.0f + m[rr] * b0 + m[4 + rr] * b1 + m[8 + rr] * b2 + m[12 + rr] * b3;
    }
    return r;
}

Vec3 Mat4::MultiplyPointProj(Vec3 p) const {
    Vec3 r = MultiplyPoint(p);
    float w = At(3, 0) * p.x + At(3, 1) * p.y + At(3, 2) * p.z + At(3, 3);
    // A point with w at zero gets huge coordinates instead of a division by zero.
    if (std::fabs(w) < 1e-12f) w = 1e-12f;
    return r / w;
}

// Inverts the upper 3x3 by cofactors over the determinant and takes the bottom row to be 0, 0, 0,
// 1. Scale 2 with translation (4, 0, 0) has det 8 and gives scale 0.5 with translation (-2, 0, 0).
Mat4 Mat4::InverseAffine() const {
    float a = At(0, 0), b = At(0, 1), c = At(0, 2);
    float d = At(1, 0), e = At(1, 1), f = At(1, 2);
    float g = At(2, 0), h = At(2, 1), i = At(2, 2);
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Mat4 r;
    if (std::fabs(det) < 1e-20f) return r;  // degenerate (zero scale): identity is the safe answer
    float id = 1.0f / det;
    r.At(0, 0) = (e * i - f * h) * id;
    r.At(0, 1) = (c * h - b * i) * id;
    r.At(0, 2) = (b * f - c * e) * id;
    r.At(1, 0) = (f * g - d * i) * id;
    r.At(1, 1) = (a * i - c * g) * id;
    r.At(1, 2) = (c * d - a * f) * id;
    r.At(2, 0) = (d * h - e * g) * id;
    r.At(2, 1) = (b * g - a * h) * id;
    r.At(2, 2) = (a * e - b * d) * id;
    Vec3 t = Translation();
    // Needs the inverted 3x3 already in r: undoing p = A * x + t gives x = inv(A) * p - inv(A) *
    // t.
    Vec3 it = r.MultiplyVector(t);
    r.At(0, 3) = -it.x;
    r.At(1, 3) = -it.y;
    r.At(2, 3) = -it.z;
    return r;
}

}  // namespace tints
