// Class identity: a class is known by its two-word Class_ID within the family
// that its super class ID names. Identity never relies on C++ type information,
// which does not cross module boundaries.
#pragma once

#include <cstdint>

typedef uint32_t SClass_ID;

constexpr SClass_ID REF_TARGET_CLASS_ID = 0x0900;
constexpr SClass_ID MATERIAL_CLASS_ID = 0x0C00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0x0C10;
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x0082;

class Class_ID {
 public:
  Class_ID() : a_(0), b_(0) {}
  Class_ID(uint32_t a, uint32_t b) : a_(a), b_(b) {}
  uint32_t PartA() const { return a_; }
  uint32_t PartB() const { return b_; }
  bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  bool operator!=(const Class_ID& o) const { return !(*this == o); }
  bool operator<(const Class_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

 private:
  uint32_t a_, b_;
};
