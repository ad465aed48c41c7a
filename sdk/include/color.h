// Colour and point values of shading.
#pragma once

class AColor {
 public:
  float r, g, b, a;
  AColor() : r(0), g(0), b(0), a(0) {}
  AColor(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}
  bool operator==(const AColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

class Point3 {
 public:
  float x, y, z;
  Point3() : x(0), y(0), z(0) {}
  Point3(float x, float y, float z) : x(x), y(y), z(z) {}
  bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
};
