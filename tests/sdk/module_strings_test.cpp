// LoadModuleString against this program's own string table (module_strings_test.rc): whole
// texts on both sides of the first read's 256-character buffer, and nothing for a missing id.
#include "module_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Digits(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

TEST(LoadModuleStringTest, WholeTextsOfAnyLength) {
  struct Case {
    int id;
    std::string expected;
  };
  const Case cases[] = {
      {1, "short"}, {2, Digits(255)}, {3, Digits(256)}, {4, Digits(600)}, {99, ""},
  };
  HINSTANCE self = GetModuleHandleA(nullptr);
  for (const Case& c : cases) {
    CStr text = LoadModuleString(self, c.id);
    EXPECT_EQ(c.expected, text.data()) << "string " << c.id << ": expected " << c.expected.size()
                                       << " characters, got " << text.Length();
  }
}

}  // namespace
