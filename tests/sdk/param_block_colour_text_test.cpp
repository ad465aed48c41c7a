// Colour and string parameters: how a description gives their defaults and ranges, what it
// refuses, and how a block stores, refuses, keys and interpolates them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "animate_mode.h"
#include "class_desc2.h"
#include "fixtures/block_class_desc.h"
#include "fixtures/interval_text.h"
#include "param_block.h"

namespace {

// These ids also appear in the expected error texts, as in "'amount' (id 4)", so inserting or
// reordering a parameter changes the texts the tests compare.
enum { kTint, kBacking, kFilename, kLabel, kAmount };

// The description takes this colour by address. It stands above desc because objects of one file
// are constructed from top to bottom, and desc would otherwise point at a colour not yet
// constructed.
const AColor kGrey(0.6f, 0.6f, 0.6f, 1.0f);

// In the description below, the 0 after P_AUTO_CONSTRUCT is the owner's reference number for the
// block. Each definition closes with its own end, and one more end closes the list. Defaults and
// ranges of floats and colour channels are written as doubles, which is how variable arguments
// carry them.
BlockClassDesc classDesc;
// clang-format off
ParamBlockDesc2 desc(
    0, "colour_text", 0, &classDesc, P_AUTO_CONSTRUCT, 0,
    kTint, "tint", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kGrey, p_range, 0.0, 2.0, end,
    kBacking, "backing", TYPE_RGBA, 0, 0, end,
    kFilename, "filename", TYPE_STRING, 0, 0, end,
    kLabel, "label", TYPE_STRING, 0, 0, p_default, "untitled", end,
    kAmount, "amount", TYPE_FLOAT, 0, 0, p_default, 0.5, end,
    end);
// clang-format on

class Owner : public ReferenceTarget {
 public:
  // With one reference there is nothing to choose between, so the two accessors below ignore the
  // index they are given.
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return block; }
  void SetReference(int, RefTargetHandle t) override { block = t; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
    // The count is how the tests tell a change that was announced from a refusal, which must
    // announce nothing.
    ++changes;
    return REF_SUCCEED;
  }
  RefTargetHandle block = nullptr;
  int changes = 0;
};

// Colours are compared as text with six significant digits, so tiny rounding differences in a
// channel do not fail a test, and a failure prints both colours in full. Four floats in %g form
// with their punctuation take fewer than 60 characters, so the buffer holds any colour.
std::string Text(const AColor& c) {
  char text[96];
  snprintf(text, sizeof text, "(%g, %g, %g, %g)", c.r, c.g, c.b, c.a);
  return text;
}

class ColourTextBlockTest : public ::testing::Test {
 protected:
  // The counter is reset last, after the block is installed, so that each test counts just the
  // changes it makes itself.
  void SetUp() override {
    classDesc.MakeAutoParamBlocks(&owner);
    ASSERT_NE(owner.block, nullptr);
    block = static_cast<IParamBlock2*>(owner.block);
    owner.changes = 0;
  }
  // Animate mode is shared by the whole program. An ASSERT_ that leaves a test early would skip
  // its own SetAnimateMode(FALSE), and later tests would then make keys where they expect plain
  // values.
  void TearDown() override { SetAnimateMode(FALSE); }

  Owner owner;
  IParamBlock2* block = nullptr;
};

TEST(ColourTextDescTest, ReadsDefaultsAndRanges) {
  // The streamed text is evaluated only when the assertion fails, and in that case Error() is not
  // null.
  ASSERT_EQ(desc.Error(), nullptr) << desc.Error();
  ASSERT_EQ(desc.Count(), 5);

  const ParamDef& tint = desc.GetParamDef(kTint);
  EXPECT_EQ(tint.type, TYPE_RGBA);
  EXPECT_TRUE(tint.hasDefault);
  const float* d = tint.defaultValue.rgba;
  EXPECT_EQ(Text(AColor(d[0], d[1], d[2], d[3])), Text(kGrey));
  EXPECT_TRUE(tint.hasRange);
  EXPECT_EQ(tint.rangeLow.f, 0.0f);
  EXPECT_EQ(tint.rangeHigh.f, 2.0f);

  // The alpha of this built-in default is 1 rather than 0, which is why a range of 0 to 0.5
  // without a p_default is refused in the next test.
  const float* b = desc.GetParamDef(kBacking).defaultValue.rgba;
  EXPECT_EQ(Text(AColor(b[0], b[1], b[2], b[3])), Text(AColor(0, 0, 0, 1)))
      << "a colour without p_default is opaque black";

  EXPECT_EQ(desc.GetParamDef(kFilename).type, TYPE_STRING);
  EXPECT_STREQ(desc.GetParamDef(kFilename).defaultText, "");
  EXPECT_STREQ(desc.GetParamDef(kLabel).defaultText, "untitled");
}

TEST(ColourTextDescTest, RefusesListsThatMisuseColoursAndStrings) {
  // The list holds the address of this colour, so it has to live until the loop below has built
  // its description. Green, at 3, is the one channel above the range of 0 to 1.
  const AColor bright(0.5f, 3.0f, 0.5f, 1.0f);
  // The null pointers are typed variables because a bare 0 among variable arguments would travel
  // as an int and not as a pointer.
  const AColor* noColour = nullptr;
  const char* noText = nullptr;
  // Wraps one parameter's arguments in a function that builds the description when called, and
  // adds the end that closes the list; the end of the parameter itself is written in each row.
  // Capturing by copy keeps the argument types, so 0.0 arrives as a double and 0 as an int.
  auto list = [](auto... args) {
    return std::function<ParamBlockDesc2*()>(
        [=] { return new ParamBlockDesc2(1, "errs", 0, nullptr, 0, args..., end); });
  };
  const struct {
    const char* fault;
    std::function<ParamBlockDesc2*()> make;
    const char* expected;
  } cases[] = {
      {"a channel of the default above the range",
       list(0, "tint", TYPE_RGBA, 0, 0, p_default, &bright, p_range, 0.0, 1.0, end),
       "errs: parameter 'tint' (id 0): default (0.5, 3, 0.5, 1) lies outside the range 0 to 1"},
      {"the alpha of no default above a range below 1",
       list(0, "tint", TYPE_RGBA, 0, 0, p_range, 0.0, 0.5, end),
       "errs: parameter 'tint' (id 0): default (0, 0, 0, 1) (none given) lies outside the range "
       "0 to 0.5"},
      {"a colour range low above high", list(0, "tint", TYPE_RGBA, 0, 0, p_range, 1.0, 0.0, end),
       "errs: parameter 'tint' (id 0): range 1 to 0 has its low end above its high end"},
      {"a null colour default", list(0, "tint", TYPE_RGBA, 0, 0, p_default, noColour, end),
       "errs: parameter 'tint' (id 0): p_default of a colour parameter is a null pointer"},
      {"a null text default", list(0, "name", TYPE_STRING, 0, 0, p_default, noText, end),
       "errs: parameter 'name' (id 0): p_default of a string parameter is a null pointer"},
      {"a range on a string", list(0, "name", TYPE_STRING, 0, 0, p_range, 0, 1, end),
       "errs: parameter 'name' (id 0): a string parameter takes no p_range"},
      {"an animatable string", list(0, "name", TYPE_STRING, P_ANIMATABLE, 0, end),
       "errs: parameter 'name' (id 0): a string parameter cannot be P_ANIMATABLE"},
      {"a spinner on a colour",
       list(0, "tint", TYPE_RGBA, 0, 0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1, 2, 0.1, end),
       "errs: parameter 'tint' (id 0): TYPE_SPINNER cannot show a colour parameter"},
      {"a check box on a string",
       list(0, "name", TYPE_STRING, 0, 0, p_ui, TYPE_SINGLECHEKBOX, 1, end),
       "errs: parameter 'name' (id 0): TYPE_SINGLECHEKBOX cannot show a string parameter"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ParamBlockDesc2> d(c.make());
    // Stops at an accepted list, because the comparison below needs an error text.
    ASSERT_NE(d->Error(), nullptr) << c.fault << ": the list was accepted";
    EXPECT_STREQ(d->Error(), c.expected) << c.fault;
  }
}

TEST_F(ColourTextBlockTest, AColourIsStoredWithinItsRangeChannelByChannel) {
  EXPECT_EQ(Text(block->GetColor(kTint)), Text(kGrey));
  // Red and alpha lie on the lower bound and green on the upper one, so this also shows that both
  // ends of the range 0 to 2 are allowed.
  ASSERT_TRUE(block->SetValue(kTint, 0, AColor(0, 2.0f, 1.5f, 0)));
  EXPECT_EQ(Text(block->GetColor(kTint)), Text(AColor(0, 2.0f, 1.5f, 0)));
  EXPECT_EQ(block->LastNotifyParamID(), kTint);
  EXPECT_EQ(owner.changes, 1);

  // One bad channel refuses the whole colour, with the good channels left unstored too. NaN needs
  // a check of its own: it compares false with both bounds, so a test for "below low or above
  // high" would let it through.
  const struct {
    const char* what;
    AColor value;
    const char* error;
  } refused[] = {
      {"green above", AColor(1, 2.5f, 1, 1),
       "colour_text: parameter 'tint' (id 0): value (1, 2.5, 1, 1) lies outside the range 0 to 2"},
      {"alpha below", AColor(1, 1, 1, -0.1f),
       "colour_text: parameter 'tint' (id 0): value (1, 1, 1, -0.1) lies outside the range 0 to "
       "2"},
      {"a NaN channel", AColor(1, std::nanf(""), 1, 1),
       "colour_text: parameter 'tint' (id 0): a channel of the colour is not a number"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(block->SetValue(kTint, 0, c.value)) << c.what;
    EXPECT_STREQ(block->LastError(), c.error) << c.what;
  }
  EXPECT_EQ(Text(block->GetColor(kTint)), Text(AColor(0, 2.0f, 1.5f, 0)))
      << "refusals store nothing";
  // Still the one change from the accepted colour above; the three refusals sent none.
  EXPECT_EQ(owner.changes, 1);

  // A colour without a range takes any finite value.
  ASSERT_TRUE(block->SetValue(kBacking, 0, AColor(-4, 40, 0.5f, 7)));
  EXPECT_EQ(Text(block->GetColor(kBacking)), Text(AColor(-4, 40, 0.5f, 7)));
}

TEST_F(ColourTextBlockTest, AKeyedColourInterpolatesEachChannelAndNarrowsTheValidity) {
  // The first key is set at time 0 itself, so no further key is added to preserve an earlier
  // value, and two calls give exactly two keys.
  SetAnimateMode(TRUE);
  ASSERT_TRUE(block->SetValue(kTint, 0, AColor(0, 1, 2, 1)));
  ASSERT_TRUE(block->SetValue(kTint, 100, AColor(1, 1, 0, 0)));
  SetAnimateMode(FALSE);
  ASSERT_EQ(block->NumKeys(kTint), 2);

  // A quarter of the way, at 25, red is 0 + 0.25, blue is 2 - 0.5 and alpha is 1 - 0.25. Green is
  // 1 at both keys, yet the colour as a whole changes, so the validity there is the single time.
  // Outside the keys the end values hold, and the validity runs on to infinity.
  const struct {
    TimeValue t;
    AColor value;
    Interval valid;
  } cases[] = {
      {-10, AColor(0, 1, 2, 1), Interval(TIME_NegInfinity, 0)},
      {25, AColor(0.25f, 1, 1.5f, 0.75f), Interval(25, 25)},
      {50, AColor(0.5f, 1, 1, 0.5f), Interval(50, 50)},
      {100, AColor(1, 1, 0, 0), Interval(100, TIME_PosInfinity)},
  };
  for (const auto& c : cases) {
    AColor v;
    // GetValue narrows the interval it is given, so each row has to start again from FOREVER.
    Interval valid = FOREVER;
    ASSERT_TRUE(block->GetValue(kTint, c.t, v, valid));
    EXPECT_EQ(Text(v), Text(c.value)) << "t " << c.t;
    EXPECT_EQ(IntervalText(valid), IntervalText(c.valid)) << "t " << c.t;
  }
  // The range holds for keys too.
  EXPECT_FALSE(block->SetValue(kTint, 50, AColor(3, 0, 0, 0)));
  // A refused value must not leave a key behind at time 50.
  EXPECT_EQ(block->NumKeys(kTint), 2);
}

TEST_F(ColourTextBlockTest, AStringIsTheBlocksOwnCopyAndNeverNarrowsTheValidity) {
  EXPECT_STREQ(block->GetStr(kFilename).data(), "");
  EXPECT_STREQ(block->GetStr(kLabel).data(), "untitled");

  char path[] = "textures/stone.png";
  ASSERT_TRUE(block->SetValue(kFilename, 0, CStr(path)));
  // Overwriting the caller's buffer would show through if the block had kept the pointer instead
  // of the characters. The new text is shorter than the array.
  std::strcpy(path, "changed");
  EXPECT_STREQ(block->GetStr(kFilename).data(), "textures/stone.png");
  EXPECT_EQ(block->LastNotifyParamID(), kFilename);
  EXPECT_EQ(owner.changes, 1);

  // A literal reaches the string overload.
  ASSERT_TRUE(block->SetValue(kLabel, 0, "stone"));
  CStr label;
  // A finite interval is passed in because FOREVER could not show whether the read had widened or
  // replaced it.
  Interval valid(10, 20);
  ASSERT_TRUE(block->GetValue(kLabel, 15, label, valid));
  EXPECT_STREQ(label.data(), "stone");
  EXPECT_EQ(IntervalText(valid), IntervalText(Interval(10, 20)));

  // The empty string is a value like any other: it replaces "stone" and does not bring back the
  // default "untitled".
  ASSERT_TRUE(block->SetValue(kLabel, 0, ""));
  EXPECT_STREQ(block->GetStr(kLabel).data(), "");
}

TEST_F(ColourTextBlockTest, ColoursStringsAndNumbersRefuseEachOther) {
  // These variables receive nothing in the table below; their types select the GetValue overload
  // that each row is about.
  Interval valid = FOREVER;
  float f = 0;
  AColor c;
  CStr s;
  // The rows hold functions, not results, so that each call runs in the loop directly before its
  // LastError is read. Calling them while the table is built would leave just the last refusal to
  // look at.
  const struct {
    const char* what;
    std::function<BOOL()> call;
    const char* error;
  } cases[] = {
      {"number into a colour", [&] { return block->SetValue(kTint, 0, 1.0f); },
       "colour_text: parameter 'tint' (id 0): a colour parameter cannot take a number"},
      {"colour read as a number", [&] { return block->GetValue(kTint, 0, f, valid); },
       "colour_text: parameter 'tint' (id 0): a colour parameter cannot be read as a number"},
      {"string into a colour", [&] { return block->SetValue(kTint, 0, "red"); },
       "colour_text: parameter 'tint' (id 0): a colour parameter cannot take a string"},
      {"colour into a number", [&] { return block->SetValue(kAmount, 0, AColor(1, 1, 1)); },
       "colour_text: parameter 'amount' (id 4): a number parameter cannot take a colour"},
      {"number read as a colour", [&] { return block->GetValue(kAmount, 0, c, valid); },
       "colour_text: parameter 'amount' (id 4): a number parameter cannot be read as a colour"},
      {"number read as a string", [&] { return block->GetValue(kAmount, 0, s, valid); },
       "colour_text: parameter 'amount' (id 4): a number parameter cannot be read as a string"},
      {"number into a string", [&] { return block->SetValue(kLabel, 0, 3); },
       "colour_text: parameter 'label' (id 3): a string parameter cannot take a number"},
      // nullptr picks the texmap overload, never the string one.
      {"nullptr into a string", [&] { return block->SetValue(kLabel, 0, nullptr); },
       "colour_text: parameter 'label' (id 3): a string parameter cannot take a texmap"},
      {"string table entry", [&] { return block->SetValue(kLabel, 0, "x", 2); },
       "colour_text: parameter 'label' (id 3): is not a table: there is no entry 2"},
  };
  for (const auto& k : cases) {
    EXPECT_FALSE(k.call()) << k.what;
    EXPECT_STREQ(block->LastError(), k.error) << k.what;
  }
  // Checked after the loop, so one stray change in any row shows here.
  EXPECT_EQ(owner.changes, 0);
  EXPECT_EQ(Text(block->GetColor(kTint)), Text(kGrey));
  EXPECT_STREQ(block->GetStr(kLabel).data(), "untitled");
}

}  // namespace
