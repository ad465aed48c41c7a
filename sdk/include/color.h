// Colour and point values of shading, with the arithmetic that shading and
// rendering use.
#pragma once

#include <cmath>

// A default colour is transparent black, while one built from three channels is opaque. No
// operator clamps, so values above 1 or below 0 survive until a consumer limits them.
class AColor {
 public:
  float r, g, b, a;
  AColor() : r(0), g(0), b(0), a(0) {}
  AColor(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}
  bool operator==(const AColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const AColor& o) const { return !(*this == o); }

  // Alpha takes part like the other channels: the sum of two opaque colours has alpha 2, and
  // scaling an opaque colour by 0.5 leaves alpha 0.5.
  AColor operator+(const AColor& o) const { return AColor(r + o.r, g + o.g, b + o.b, a + o.a); }
  AColor operator-(const AColor& o) const { return AColor(r - o.r, g - o.g, b - o.b, a - o.a); }
  AColor operator*(const AColor& o) const { return AColor(r * o.r, g * o.g, b * o.b, a * o.a); }
  AColor operator*(float s) const { return AColor(r * s, g * s, b * s, a * s); }
  AColor& operator+=(const AColor& o) { return *this = *this + o; }
};

class Point3 {
 public:
  float x, y, z;
  Point3() : x(0), y(0), z(0) {}
  Point3(float x, float y, float z) : x(x), y(y), z(z) {}
  // Compares exactly, without a tolerance, so results that differ only by rounding are unequal.
  bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Point3& o) const { return !(*this == o); }

  Point3 operator+(const Point3& o) const { return Point3(x + o.x, y + o.y, z + o.z); }
  Point3 operator-(const Point3& o) const { return Point3(x - o.x, y - o.y, z - o.z); }
  Point3 operator-() const { return Point3(-x, -y, -z); }
  Point3 operator*(float s) const { return Point3(x * s, y * s, z * s); }
  Point3 operator/(float s) const { return Point3(x / s, y / s, z / s); }
  Point3& operator+=(const Point3& o) { return *this = *this + o; }
  Point3& operator-=(const Point3& o) { return *this = *this - o; }
  Point3& operator*=(float s) { return *this = *this * s; }
  // Every index other than 0 and 1 reaches z, so the caller must keep i within 0 to 2.
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline Point3 operator*(float s, const Point3& p) { return p * s; }
inline float DotProd(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping
// them gives (0, 0, -1).
inline Point3 CrossProd(const Point3& a, const Point3& b) {
  return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The unit vector along p; p itself when it has no length.
inline Point3 Normalize(const Point3& p) {
  float len = p.Length();
  // The test keeps a zero vector from being divided by 0, which would fill it with NaN. For (3, 0,
  // 4) the length is 5 and the result (0.6, 0, 0.8).
  return len > 0.0f ? p / len : p;
}
