// Names of mattes as one line of text: written quoted, read back quoted or bare, and the faults.
#include "matte_name_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(MatteNameList, QuotedNamesComeBackAsTheyWent) {
  const Names cases[] = {
      {"tagged"},
      {"tagged", "painted surface"},
      {"a, b", "say \"hi\"", "back\\slash", " spaced "},
      {},
  };
  for (const Names& names : cases) {
    std::string text = QuoteMatteNames(names);
    Names back;
    std::string error;
    // No names give empty text, which the parser refuses as an empty name, so this list cannot
    // make the trip back.
    if (names.empty()) {
      EXPECT_EQ(text, "");
      continue;
    }
    ASSERT_TRUE(ParseMatteNames(text, &back, &error)) << text << ": " << error;
    EXPECT_EQ(back, names) << text;
  }
  // Pins the written form itself, which the round trip would not notice if writer and reader
  // changed together.
  EXPECT_EQ(QuoteMatteNames({"tagged", "say \"hi\""}), "\"tagged\", \"say \\\"hi\\\"\"");
}

TEST(MatteNameList, ReadsBareAndQuotedNamesAndSaysWhereTextIsWrong) {
  struct Case {
    const char* text;
    Names names;       // when it reads
    // Positions count from 1. In `a, "b" c` the stray c is character 8; in "a, " the missing name
    // is at 4, one past the end.
    const char* error;  // when it does not: the start of the message
  };
  const Case cases[] = {
      {"tagged", {"tagged"}, nullptr},
      {"  tagged ,painted surface  ", {"tagged", "painted surface"}, nullptr},
      {"\"a\",b , \"c d\"", {"a", "b", "c d"}, nullptr},
      {"\"open", {}, "character 1: the quote opened here is not closed"},
      {"a, \"b\" c", {}, "character 8: a comma must follow a quoted name"},
      {"a,,b", {}, "character 3: an empty name"},
      {"a, ", {}, "character 4: an empty name"},
      {"\"\"", {}, "character 1: an empty name"},
      {"ab\"c", {}, "character 3: a quote within a bare name"},
      {"", {}, "character 1: an empty name"},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a good read replaces the list and does not add to it, and
    // that a failed one empties it.
    Names names = {"left over"};
    std::string error;
    bool read = ParseMatteNames(c.text, &names, &error);
    EXPECT_EQ(read, c.error == nullptr) << c.text << ": " << error;
    if (c.error) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
      EXPECT_TRUE(names.empty()) << c.text;
    } else {
      EXPECT_EQ(names, c.names) << c.text;
    }
  }
}

}  // namespace
