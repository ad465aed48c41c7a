// CStr: the cases where a string class typically goes wrong, each with its own buffer owner.
#include "cstr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CStrTest, CopiesOwnTheirText) {
  CStr original("texture");
  CStr copy(original);
  CStr assigned;
  assigned = original;
  copy += " one";
  assigned = "other";
  EXPECT_STREQ("texture", original.data());
  EXPECT_STREQ("texture one", copy.data());
  EXPECT_NE(original.data(), copy.data()) << "a copy shares its original's buffer";
}

TEST(CStrTest, NullIsTheEmptyString) {
  CStr fromNull(nullptr);
  ASSERT_NE(nullptr, fromNull.data());
  EXPECT_STREQ("", fromNull.data());
  EXPECT_EQ(0, fromNull.Length());
  EXPECT_TRUE(fromNull == nullptr);
  EXPECT_TRUE(fromNull == "");

  CStr text("x");
  text = static_cast<const char*>(nullptr);
  EXPECT_STREQ("", text.data());
  text += nullptr;
  EXPECT_STREQ("", text.data());
}

// Assignments whose source lies inside the target: the old text must outlive its reading.
TEST(CStrTest, AssignmentFromItself) {
  CStr s("orvanti");
  CStr& alias = s;
  s = alias;
  EXPECT_STREQ("orvanti", s.data());
  s = s.data() + 3;
  EXPECT_STREQ("anti", s.data());
  s += s.data();
  EXPECT_STREQ("antianti", s.data());
  s.printf("%s-%s", s.data(), s.data());
  EXPECT_STREQ("antianti-antianti", s.data());
}

TEST(CStrTest, PrintfGrowsPastAnyFixedBuffer) {
  for (int length : {0, 1, 255, 256, 257, 5000}) {
    CStr s("old");
    std::string expected(length, 'z');
    s.printf("%s|%d", expected.c_str(), length);
    expected += "|" + std::to_string(length);
    EXPECT_EQ(expected, s.data()) << "length " << length;
    EXPECT_EQ(static_cast<int>(expected.size()), s.Length()) << "length " << length;
  }
}

}  // namespace
