// The module's list of classes, built from registrations made during start-up in any order:
// more classes than any fixed table would hold, each listed once, in the order of their ids.
#include "class_registry.h"

#include <gtest/gtest.h>

#include "class_desc.h"

namespace {

class NumberedDesc : public ClassDesc {
 public:
  explicit NumberedDesc(uint32_t n) : id_(0x70000000, n) {}
  int IsPublic() override { return TRUE; }
  void* Create(BOOL) override { return nullptr; }
  const char* ClassName() override { return "Numbered"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return id_; }
  const char* Category() override { return ""; }

 private:
  Class_ID id_;
};

// 40 classes registered at start-up as class files do (kept for the process), their ids out of
// order: 17 * i mod 41 visits 1..40 once each.
constexpr int kClasses = 40;
struct Registered {
  NumberedDesc* descs[kClasses];
  Registered() {
    for (int i = 0; i < kClasses; ++i) {
      descs[i] = new NumberedDesc(static_cast<uint32_t>((17 * (i + 1)) % (kClasses + 1)));
      new ClassRegistration(descs[i]);
    }
  }
};
Registered registered;

TEST(ClassRegistryTest, ListsEveryRegisteredClassOnceInTheOrderOfItsId) {
  ASSERT_EQ(RegisteredClassCount(), kClasses);
  for (int i = 0; i < kClasses; ++i) {
    ClassDesc* desc = RegisteredClass(i);
    ASSERT_NE(desc, nullptr) << "class " << i << " of " << kClasses;
    EXPECT_EQ(desc->ClassID(), Class_ID(0x70000000, static_cast<uint32_t>(i + 1)))
        << "class " << i;
  }
  EXPECT_EQ(RegisteredClass(kClasses), nullptr);
  EXPECT_EQ(RegisteredClass(-1), nullptr);
}

}  // namespace
