// Parameter blocks: reading a description's list, typed values with their ranges, texmaps that
// are the owner's references, keys and the validity they give, and the class descriptor that
// registers descriptions, makes blocks for owners and tells rollups to refresh.
#include "param_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "animate_mode.h"
#include "class_desc2.h"
#include "fixtures/block_class_desc.h"
#include "fixtures/fake_texmap.h"
#include "fixtures/interval_text.h"
#include "fixtures/holder.h"

namespace {

// The parameters and references of the Orvanti texture, with the ids of its resources.
enum { kMap, kMask, kMapEnabled, kMaskEnabled, kMaterialId, kThreshold };
// Slots of the owner. The first two are named by p_refno in the definitions and kBlockRef by the
// description itself. No definition of that description uses kSpareRef, which lets tests hold a
// block at a slot that is not its own. kOwnerRefs is the number of slots, 4.
enum { kMapRef, kMaskRef, kBlockRef, kSpareRef, kOwnerRefs };

// Owner takes its class id from this descriptor, which is what makes an Owner acceptable to the
// blocks described below.
BlockClassDesc orvtClassDesc;
// One definition a line, as a plug-in writes it.
// clang-format off
ParamBlockDesc2 orvtDesc(
    0, "orvt_parameters", 0, &orvtClassDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, kBlockRef,
    1043, 2, 0, 0, nullptr,
    kMap, "map", TYPE_TEXMAP, P_OWNERS_REF, 4, p_refno, kMapRef, p_subtexno, 0,
      p_ui, TYPE_TEXMAPBUTTON, 1061, end,
    kMask, "mask", TYPE_TEXMAP, P_OWNERS_REF, 5, p_refno, kMaskRef, p_subtexno, 1,
      p_ui, TYPE_TEXMAPBUTTON, 1062, end,
    kMapEnabled, "mapEnabled", TYPE_BOOL, 0, 6, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1640, end,
    kMaskEnabled, "maskEnabled", TYPE_BOOL, 0, 9, p_default, 1,
      p_ui, TYPE_SINGLECHEKBOX, 1641, end,
    kMaterialId, "MaterialID", TYPE_INT, 0, 7, p_default, 5, p_range, 1, 255,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, 1032, 1052, 1.0, end,
    kThreshold, "Threshold", TYPE_FLOAT, P_ANIMATABLE, 8, p_default, 0.75, p_range, 0.0, 1.0,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1033, 1053, (double)0.01f, end,
    end);
// clang-format on

// A module's statics in different files are constructed in no defined order: this
// description registers with a class descriptor whose constructor has not run yet.
extern BlockClassDesc lateClassDesc;
// Static storage is zeroed before constructors run, so the registration writes into a zeroed
// descriptor, and the constructor that runs later must not wipe it. The block flags are 0, so no
// reference number follows them and the next 0 is already the id of 'x'.
ParamBlockDesc2 earlyDesc(7, "early", 0, &lateClassDesc, 0, 0, "x", TYPE_INT, 0, 0, end, end);
// Has to stay below earlyDesc: statics of one file are constructed in the order of their
// definitions, and with the two swapped the registration test would no longer cover the early
// case.
BlockClassDesc lateClassDesc;

// The plug-in's side of a block: reference slots as the Orvanti texture has them, the identity
// of the class that BlockClassDesc describes, and a log of the messages that reach it.
class Owner : public ReferenceTarget {
 public:
  // Returns a field rather than a constant, so that a test can turn one owner into a maker of
  // another class.
  Class_ID ClassID() override { return classId; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  int NumRefs() override { return kOwnerRefs; }
  RefTargetHandle GetReference(int i) override { return refs[i]; }
  void SetReference(int i, RefTargetHandle t) override { refs[i] = t; }
  // Logs the sender and the message in order of arrival. The interval and the part are dropped, so
  // tests can check who reported a change and how often, but not what it covered.
  RefResult NotifyRefChanged(Interval, RefTargetHandle from, PartID&, RefMessage msg) override {
    messages.emplace_back(from, msg);
    return REF_SUCCEED;
  }

  // The slots hold texmaps as well as blocks and static_cast checks nothing, so the super class is
  // compared first. An empty slot or another kind of target gives null.
  IParamBlock2* BlockAt(int i) {
    if (!refs[i] || refs[i]->SuperClassID() != PARAMETER_BLOCK2_CLASS_ID) return nullptr;
    return static_cast<IParamBlock2*>(refs[i]);
  }

  RefTargetHandle refs[kOwnerRefs] = {};
  std::vector<std::pair<RefTargetHandle, RefMessage>> messages;
  Class_ID classId = orvtClassDesc.ClassID();
};

// A reference target that is not a texture.
class NotATexmap : public ReferenceTarget {};

// Flattens a definition into one line, so that a single comparison covers its fields and a failure
// shows all of them side by side.
std::string Describe(const ParamDef& d) {
  // The parameter's type decides which member of the value is valid: f for TYPE_FLOAT, i for the
  // rest. Floats come out with six decimals, as in 0.750000.
  auto value = [&d](ParamValue v) {
    return d.type == TYPE_FLOAT ? std::to_string(v.f) : std::to_string(v.i);
  };
  // %g rounds to six significant digits. The scale 0.01f is really about 0.00999999978 and prints
  // as 0.01, which keeps the expected text short.
  char scale[32];
  snprintf(scale, sizeof(scale), "%g", d.scale);
  return std::to_string(d.id) + " '" + d.internalName + "' type " + std::to_string(d.type) +
         " flags " + std::to_string(d.flags) + " name " + std::to_string(d.localName) +
         " default " + (d.hasDefault ? value(d.defaultValue) : "none") + " range " +
         (d.hasRange ? value(d.rangeLow) + " to " + value(d.rangeHigh) : "none") + " ui " +
         std::to_string(d.controlType) + " edit " + std::to_string(d.editType) + " controls " +
         std::to_string(d.controlIds[0]) + "," + std::to_string(d.controlIds[1]) + " scale " +
         scale + " refno " + std::to_string(d.refNo) + " subtex " + std::to_string(d.subTexNo);
}

// Keeps animate mode on for a scope, also when a failed ASSERT leaves it early. The destructor
// switches the mode off instead of restoring what it was, so the end of an inner guard would end
// the mode for an outer one too.
class AnimateModeOn {
 public:
  AnimateModeOn() { SetAnimateMode(TRUE); }
  ~AnimateModeOn() { SetAnimateMode(FALSE); }
};

// Each test starts with the Orvanti texture's block installed in a fresh owner.
class ParamBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtClassDesc.MakeAutoParamBlocks(&owner);
    block = owner.BlockAt(kBlockRef);
    // A fatal failure in SetUp keeps the test body from running, so the tests use the block
    // without checking it for null.
    ASSERT_NE(block, nullptr);
    // Tests count messages from here on; whatever installing the block sent is not theirs.
    owner.messages.clear();
  }

  Owner owner;
  // Not owned by the fixture: the reference in the owner's slot keeps the block alive.
  IParamBlock2* block = nullptr;
};

TEST(ParamBlockDescTest, ReadsTheHeadOfTheFirstPluginsList) {
  EXPECT_EQ(orvtDesc.Error(), nullptr) << orvtDesc.Error();
  EXPECT_STREQ(orvtDesc.InternalName(), "orvt_parameters");
  EXPECT_EQ(orvtDesc.UserDlgProc(), nullptr);
  EXPECT_EQ(orvtDesc.cd, &orvtClassDesc);
  // Each inner pair is the expected number, then the one read. P_AUTO_CONSTRUCT makes the
  // reference number part of the list, and P_AUTO_UI the five entries after it: 1043, 2, 0, 0 and
  // the null dialog procedure.
  const std::pair<const char*, std::pair<int, int>> fields[] = {
      {"ID", {0, orvtDesc.ID()}},
      {"LocalName", {0, orvtDesc.LocalName()}},
      {"Flags", {P_AUTO_CONSTRUCT | P_AUTO_UI, orvtDesc.Flags()}},
      {"RefNo", {kBlockRef, orvtDesc.RefNo()}},
      {"DialogTemplate", {1043, orvtDesc.DialogTemplate()}},
      {"Title", {2, orvtDesc.Title()}},
      {"TestFlags", {0, orvtDesc.TestFlags()}},
      {"RollupFlags", {0, orvtDesc.RollupFlags()}},
      {"Count", {6, orvtDesc.Count()}},
  };
  for (const auto& f : fields) EXPECT_EQ(f.second.first, f.second.second) << f.first;
}

TEST(ParamBlockDescTest, ReadsEachDefinitionOfTheFirstPluginsList) {
  // A parameter without p_refno or p_subtexno reads -1 there, because 0 is a valid number for
  // both. The flags print as numbers: 16 for P_OWNERS_REF, 1 for P_ANIMATABLE.
  const char* expected[] = {
      "0 'map' type 13 flags 16 name 4 default none range none ui 3 edit 0 controls 1061,0 "
      "scale 0 refno 0 subtex 0",
      "1 'mask' type 13 flags 16 name 5 default none range none ui 3 edit 0 controls 1062,0 "
      "scale 0 refno 1 subtex 1",
      "2 'mapEnabled' type 4 flags 0 name 6 default 1 range none ui 2 edit 0 controls 1640,0 "
      "scale 0 refno -1 subtex -1",
      "3 'maskEnabled' type 4 flags 0 name 9 default 1 range none ui 2 edit 0 controls 1641,0 "
      "scale 0 refno -1 subtex -1",
      "4 'MaterialID' type 1 flags 0 name 7 default 5 range 1 to 255 ui 1 edit 2 controls "
      "1032,1052 scale 1 refno -1 subtex -1",
      "5 'Threshold' type 0 flags 1 name 8 default 0.750000 range 0.000000 to 1.000000 ui 1 "
      "edit 1 controls 1033,1053 scale 0.01 refno -1 subtex -1",
  };
  // Stops the test on a wrong count, since the loop below asks for six definitions.
  ASSERT_EQ(orvtDesc.Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Describe(orvtDesc.GetParamDef(i)), expected[i]);
    // GetParamDef takes a position and IndexOf an id. The two coincide in this description only
    // because its ids run from 0 without gaps.
    EXPECT_EQ(orvtDesc.IndexOf(orvtDesc.GetParamDef(i).id), i);
  }
  EXPECT_EQ(orvtDesc.IndexOf(6), -1);
}

// Builds a description of `n` integer parameters with the ids 0 to n - 1, so that the guard
// against a list without its closing end can be reached with a real list.
template <size_t K>
auto ManyArg() {
  // A definition is six arguments: id, name, type, flags, name resource and end. K % 6 picks the
  // role and K / 6 the id, so K = 12 gives the id 2, K = 13 its name and K = 17 its end. The
  // branches return different types, which works only because if constexpr discards the ones not
  // taken.
  if constexpr (K % 6 == 1)
    return "p";
  else if constexpr (K % 6 == 0)
    return static_cast<int>(K / 6);
  else if constexpr (K % 6 == 2)
    return static_cast<int>(TYPE_INT);
  else if constexpr (K % 6 == 5)
    return static_cast<int>(end);
  else
    return 0;
}
// Expands the indexes in order into one constructor call and adds the closing end. The sequence
// length has to be a multiple of six, or the last definition is cut short. The caller owns the
// result.
template <size_t... K>
ParamBlockDesc2* ManyParams(std::index_sequence<K...>) {
  return new ParamBlockDesc2(1, "errs", 0, nullptr, 0, ManyArg<K>()..., end);
}

// The list of a description that reads it and owns nothing: the name, the flags and the rest.
template <typename... Args>
std::function<ParamBlockDesc2*()> List(const char* name, int flags, Args... args) {
  // The arguments are captured by value and the description is built only when the function is
  // called. Text arguments are captured as pointers, so they must be literals or statics. No class
  // descriptor is given, so these descriptions register nowhere.
  return [=] { return new ParamBlockDesc2(1, name, 0, nullptr, flags, args...); };
}

// The null ends the list and is no word itself, which leaves the indexes 0 to 2.
const char* const kModeWords[] = {"off", "fast", "best", nullptr};
const char* const kNoWords[] = {nullptr};

struct ErrorCase {
  const char* fault;
  // Hands over a new description on each call; the caller deletes it.
  std::function<ParamBlockDesc2*()> make;
  const char* expected;
};

TEST(ParamBlockDescTest, AnInvalidListNamesTheBlockTheParameterAndTheFault) {
  // Where the default's value is forgotten, p_default takes the next argument, p_range, as its
  // value. The reader then finds the range's low end 0 where a tag is due and reports tag 0x0. The
  // last case does have its closing end, but 1001 definitions pass the limit before the reader
  // gets there. With two faults in one list, the first is the one reported.
  const ErrorCase cases[] = {
      {"unknown tag", List("errs", 0, 1, "Amount", TYPE_INT, 0, 0, p_default, 3, 0x77, end, end),
       "errs: parameter 'Amount' (id 1): unknown tag 0x77"},
      {"a value forgotten before the next tag",
       List("errs", 0, 1, "Amount", TYPE_INT, 0, 0, p_default, p_range, 0, 9, end, end),
       "errs: parameter 'Amount' (id 1): unknown tag 0x0"},
      {"unknown type", List("errs", 0, 1, "Amount", 7, 0, 0, end, end),
       "errs: parameter 'Amount' (id 1): unknown type 7"},
      {"duplicate id",
       List("errs", 0, 1, "a", TYPE_INT, 0, 0, end, 1, "b", TYPE_FLOAT, 0, 0, end, end),
       "errs: parameter 'b' (id 1): id 1 is already parameter 'a'"},
      {"float default above the range",
       List("orvt_parameters", 0, 5, "Threshold", TYPE_FLOAT, P_ANIMATABLE, 8, p_default, 2.0,
            p_range, 0.0, 1.0, end, end),
       "orvt_parameters: parameter 'Threshold' (id 5): default 2 lies outside the range 0 to 1"},
      {"int default below a range given first",
       List("errs", 0, 4, "MaterialID", TYPE_INT, 0, 7, p_range, 1, 255, p_default, 0, end, end),
       "errs: parameter 'MaterialID' (id 4): default 0 lies outside the range 1 to 255"},
      {"no default, and a range without 0",
       List("errs", 0, 4, "MaterialID", TYPE_INT, 0, 7, p_range, 1, 255, end, end),
       "errs: parameter 'MaterialID' (id 4): default 0 (none given) lies outside the range 1 "
       "to 255"},
      {"range low above high",
       List("errs", 0, 2, "Gain", TYPE_FLOAT, 0, 0, p_default, 0.7, p_range, 1.0, 0.5, end, end),
       "errs: parameter 'Gain' (id 2): range 1 to 0.5 has its low end above its high end"},
      {"P_OWNERS_REF without p_refno",
       List("errs", 0, 0, "map", TYPE_TEXMAP, P_OWNERS_REF, 4, end, end),
       "errs: parameter 'map' (id 0): P_OWNERS_REF without p_refno"},
      {"p_refno without P_OWNERS_REF",
       List("errs", 0, 0, "map", TYPE_TEXMAP, 0, 4, p_refno, 0, end, end),
       "errs: parameter 'map' (id 0): p_refno without P_OWNERS_REF"},
      {"P_OWNERS_REF on a number",
       List("errs", 0, 3, "Amount", TYPE_INT, P_OWNERS_REF, 0, p_refno, 0, end, end),
       "errs: parameter 'Amount' (id 3): P_OWNERS_REF is only for texmap parameters"},
      {"p_refno of the block itself",
       List("errs", P_AUTO_CONSTRUCT, 2, 0, "map", TYPE_TEXMAP, P_OWNERS_REF, 4, p_refno, 2, end,
            end),
       "errs: parameter 'map' (id 0): p_refno 2 is the owner's reference to the block itself"},
      {"two parameters on one reference",
       List("errs", 0, 0, "map", TYPE_TEXMAP, P_OWNERS_REF, 4, p_refno, 0, end, 1, "mask",
            TYPE_TEXMAP, P_OWNERS_REF, 5, p_refno, 0, end, end),
       "errs: parameter 'mask' (id 1): p_refno 0 is already parameter 'map'"},
      {"p_default on a texmap",
       List("errs", 0, 0, "map", TYPE_TEXMAP, 0, 4, p_default, 0, end, end),
       "errs: parameter 'map' (id 0): a texmap parameter takes no p_default"},
      {"p_range on a texmap", List("errs", 0, 0, "map", TYPE_TEXMAP, 0, 4, p_range, 0, 1, end, end),
       "errs: parameter 'map' (id 0): a texmap parameter takes no p_range"},
      {"unknown control", List("errs", 0, 2, "on", TYPE_BOOL, 0, 6, p_ui, 9, 1640, end, end),
       "errs: parameter 'on' (id 2): unknown control type 9 in p_ui"},
      {"texmap button on a number",
       List("errs", 0, 2, "on", TYPE_BOOL, 0, 6, p_ui, TYPE_TEXMAPBUTTON, 1061, end, end),
       "errs: parameter 'on' (id 2): TYPE_TEXMAPBUTTON is only for texmap parameters"},
      {"drop-down list on a number",
       List("errs", 0, 2, "count", TYPE_INT, 0, 6, p_ui, TYPE_DROPDOWNLIST, 1062, end, end),
       "errs: parameter 'count' (id 2): TYPE_DROPDOWNLIST is only for choice parameters"},
      {"the first of two faults",
       List("errs", 0, 1, "first", TYPE_INT, 0, 0, p_range, 3, 2, end, 2, "second", 99, 0, 0, end,
            end),
       "errs: parameter 'first' (id 1): range 3 to 2 has its low end above its high end"},
      {"a choice without its words", List("errs", 0, 3, "mode", TYPE_CHOICE, 0, 0, end, end),
       "errs: parameter 'mode' (id 3): a choice parameter needs p_choices"},
      {"words of no choice",
       List("errs", 0, 3, "mode", TYPE_INT, 0, 0, p_choices, kModeWords, end, end),
       "errs: parameter 'mode' (id 3): only a choice parameter takes p_choices"},
      {"a choice of no word",
       List("errs", 0, 3, "mode", TYPE_CHOICE, 0, 0, p_choices, kNoWords, end, end),
       "errs: parameter 'mode' (id 3): p_choices names no word"},
      {"a choice's range is its words",
       List("errs", 0, 3, "mode", TYPE_CHOICE, 0, 0, p_choices, kModeWords, p_range, 0, 5, end,
            end),
       "errs: parameter 'mode' (id 3): a choice parameter takes no p_range"},
      {"a default beyond the words",
       List("errs", 0, 3, "mode", TYPE_CHOICE, 0, 0, p_choices, kModeWords, p_default, 3, end,
            end),
       "errs: parameter 'mode' (id 3): default 3 lies outside the range 0 to 2"},
      {"a list without its closing end",
       [] { return ManyParams(std::make_index_sequence<6 * 1001>()); },
       "errs: more than 1000 parameters: is the closing end missing?"},
  };
  for (const ErrorCase& c : cases) {
    std::unique_ptr<ParamBlockDesc2> d(c.make());
    // An invalid list still yields a description object, and the fault is found only by asking it.
    // The check is fatal because the text comparison below needs a message.
    ASSERT_NE(d->Error(), nullptr) << c.fault << ": the list was accepted";
    EXPECT_STREQ(d->Error(), c.expected) << c.fault;
    // A faulty description must not get as far as a block, whose values would rest on definitions
    // that were refused.
    EXPECT_EQ(CreateParameterBlock2(d.get(), nullptr), nullptr) << c.fault;
  }
}

// A choice keeps the index of its word, its range its words' indexes, and refuses any other.
TEST(ParamBlockDescTest, AChoiceKeepsTheIndexOfOneOfItsWords) {
  // The parameter has id 3 but stands at position 0: GetParamDef below takes the position, while
  // GetInt and SetValue take the id.
  ParamBlockDesc2 desc(1, "modes", 0, nullptr, 0, 3, "mode", TYPE_CHOICE, 0, 0, p_choices,
                       kModeWords, p_default, 1, end, end);
  ASSERT_EQ(desc.Error(), nullptr) << desc.Error();
  const ParamDef& def = desc.GetParamDef(0);
  EXPECT_EQ(def.choiceCount, 3);
  // The list gives no p_range; three words make the range 0 to 2, and SetValue then refuses 3 as
  // it refuses any number outside a range.
  EXPECT_TRUE(def.hasRange);
  EXPECT_EQ(def.rangeLow.i, 0);
  EXPECT_EQ(def.rangeHigh.i, 2);
  EXPECT_STREQ(ChoiceWord(def, def.defaultValue.i), "fast");
  EXPECT_EQ(ChoiceWord(def, 3), nullptr);
  EXPECT_EQ(ChoiceWord(def, -1), nullptr);
  EXPECT_EQ(ChoiceIndex(def, "best"), 2);
  EXPECT_EQ(ChoiceIndex(def, "Best"), -1) << "words match exactly";
  IParamBlock2* block = CreateParameterBlock2(&desc, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetInt(3), 1);
  EXPECT_TRUE(block->SetValue(3, 0, 2));
  EXPECT_EQ(block->GetInt(3), 2);
  EXPECT_FALSE(block->SetValue(3, 0, 3)) << "no fourth word";
  EXPECT_EQ(block->GetInt(3), 2);
  // No owner holds this block, so the test deletes it, and does so while the local description it
  // was made from still exists.
  block->DeleteThis();
}

// The block flags are an int, as the variable arguments that follow them need.
TEST(ParamBlockDescTest, BlockFlagsKeepEveryBit) {
  // 0x100 does not fit a byte, so flags stored in a narrower type would lose it. Since
  // P_AUTO_CONSTRUCT is set, the 3 is the reference number and the 0 after it the first id. The
  // default of 4 checked at the end shows that the list was read in step.
  ParamBlockDesc2 wide(1, "wide", 0, nullptr, 0x100 | P_AUTO_CONSTRUCT, 3, 0, "x", TYPE_INT, 0, 0,
                       p_default, 4, end, end);
  EXPECT_EQ(wide.Error(), nullptr) << wide.Error();
  EXPECT_EQ(wide.Flags(), 0x100 | P_AUTO_CONSTRUCT);
  EXPECT_EQ(wide.RefNo(), 3);
  EXPECT_EQ(wide.GetParamDef(0).defaultValue.i, 4);
}

// The limit itself is allowed: 6 * 1000 arguments make 1000 parameters and pass, while the error
// table shows 1001 refused.
TEST(ParamBlockDescTest, AThousandParametersAreNotTooMany) {
  std::unique_ptr<ParamBlockDesc2> d(ManyParams(std::make_index_sequence<6 * 1000>()));
  EXPECT_EQ(d->Error(), nullptr) << d->Error();
  EXPECT_EQ(d->Count(), 1000);
}

TEST(ParamBlockDescTest, RegistersWithItsClassDescriptorForItsLifetime) {
  // Relies on orvtDesc being the only static description here that names this descriptor; another
  // one would change the counts below.
  EXPECT_EQ(orvtClassDesc.NumParamBlockDescs(), 1);
  EXPECT_EQ(orvtClassDesc.GetParamBlockDesc(0), &orvtDesc);
  EXPECT_EQ(orvtClassDesc.GetParamBlockDescByID(0), &orvtDesc);
  {
    // The list closes at once: flags of 0 ask for no further head entries, and a description
    // without parameters is valid. Its destructor takes it off the descriptor's list at the end of
    // the scope.
    ParamBlockDesc2 local(3, "local", 0, &orvtClassDesc, 0, end);
    EXPECT_EQ(orvtClassDesc.NumParamBlockDescs(), 2);
    EXPECT_EQ(orvtClassDesc.GetParamBlockDescByID(3), &local);
  }
  EXPECT_EQ(orvtClassDesc.NumParamBlockDescs(), 1);
  EXPECT_EQ(orvtClassDesc.GetParamBlockDescByID(3), nullptr);

  EXPECT_EQ(lateClassDesc.NumParamBlockDescs(), 1) << "lost when its constructor ran";
  EXPECT_EQ(lateClassDesc.GetParamBlockDesc(0), &earlyDesc);

  // A descriptor that goes first leaves its descriptions with no descriptor to call.
  auto cd = std::make_unique<BlockClassDesc>();
  ParamBlockDesc2 survivor(4, "survivor", 0, cd.get(), 0, end);
  // The descriptor goes before the description registered with it. Its destructor clears the
  // description's pointer, because the description would otherwise reach for a deleted descriptor
  // when it is destroyed itself.
  cd.reset();
  EXPECT_EQ(survivor.cd, nullptr);
}

TEST_F(ParamBlockTest, ANewBlockHoldsTheDefaults) {
  // clang-format off
  ParamBlockDesc2 undefaulted(9, "undefaulted", 0, nullptr, 0,
                              0, "count", TYPE_INT, 0, 0, end,
                              1, "amount", TYPE_FLOAT, P_ANIMATABLE, 0, end,
                              2, "on", TYPE_BOOL, 0, 0, end,
                              3, "pattern", TYPE_TEXMAP, 0, 0, end, end);
  // clang-format on
  ASSERT_EQ(undefaulted.Error(), nullptr) << undefaulted.Error();
  // Made without an owner, which is enough here: numbers live in the block, and its texmap
  // parameter is the block's own reference.
  IParamBlock2* bare = CreateParameterBlock2(&undefaulted, nullptr);
  ASSERT_NE(bare, nullptr);

  const struct {
    IParamBlock2* block;
    ParamID id;
    float expected;
  } cases[] = {
      {block, kMapEnabled, 1},
      {block, kMaskEnabled, 1},
      {block, kMaterialId, 5},
      {block, kThreshold, 0.75f},
      {bare, 0, 0},
      {bare, 1, 0},
      {bare, 2, 0},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a read that reports success without writing the value shows up.
    float v = -1;
    Interval valid = FOREVER;
    EXPECT_TRUE(c.block->GetValue(c.id, 0, v, valid)) << c.block->LastError();
    EXPECT_EQ(v, c.expected) << c.block->GetDesc()->InternalName() << " id " << c.id;
  }
  EXPECT_EQ(block->GetTexmap(kMap), nullptr);
  EXPECT_EQ(block->GetTexmap(kMask), nullptr);
  EXPECT_EQ(bare->GetTexmap(3), nullptr);
  // -1 is no parameter's id, and it stands until the first change is recorded.
  EXPECT_EQ(block->LastNotifyParamID(), -1);
  EXPECT_STREQ(block->LastError(), "");
  bare->DeleteThis();
}

TEST_F(ParamBlockTest, TheRangeHoldsAtBothEndsInclusiveAndARefusalChangesNothing) {
  const struct {
    ParamID id;
    float value;
    const char* error;  // null: accepted
  } cases[] = {
      {kMaterialId, 1, nullptr},
      {kMaterialId, 255, nullptr},
      {kMaterialId, 0,
       "orvt_parameters: parameter 'MaterialID' (id 4): value 0 lies outside the range 1 to 255"},
      {kMaterialId, 256,
       "orvt_parameters: parameter 'MaterialID' (id 4): value 256 lies outside the range 1 to "
       "255"},
      {kThreshold, 0.0f, nullptr},
      {kThreshold, 1.0f, nullptr},
      {kThreshold, -0.01f,
       "orvt_parameters: parameter 'Threshold' (id 5): value -0.01 lies outside the range 0 to "
       "1"},
      {kThreshold, 1.01f,
       "orvt_parameters: parameter 'Threshold' (id 5): value 1.01 lies outside the range 0 to 1"},
  };
  for (const auto& c : cases) {
    // Brings both parameters back inside their ranges, so that each case starts from the same
    // values whatever the one before it stored.
    block->SetValue(kMaterialId, 0, 5);
    block->SetValue(kThreshold, 0, 0.75f);
    block->SetValue(kMapEnabled, 0, 1);  // so that a change of the last id shows
    owner.messages.clear();
    float before = block->GetFloat(c.id);

    // The table keeps each value as a float, and the cast selects the int overload for MaterialID.
    // The whole numbers up to 256 used there are exact in a float, so nothing is lost on the way.
    BOOL ok = c.id == kMaterialId ? block->SetValue(c.id, 0, static_cast<int>(c.value))
                                  : block->SetValue(c.id, 0, c.value);
    std::string what = "id " + std::to_string(c.id) + " value " + std::to_string(c.value);
    if (c.error) {
      EXPECT_FALSE(ok) << what;
      EXPECT_STREQ(block->LastError(), c.error) << what;
      EXPECT_EQ(block->GetFloat(c.id), before) << what << ": stored anyway";
      EXPECT_EQ(owner.messages.size(), 0u) << what << ": a change was sent";
      // A refusal must not be recorded as a change either: the last id is still that of the reset
      // above.
      EXPECT_EQ(block->LastNotifyParamID(), kMapEnabled) << what;
    } else {
      EXPECT_TRUE(ok) << what << ": " << block->LastError();
      EXPECT_STREQ(block->LastError(), "") << what;
      EXPECT_EQ(block->GetFloat(c.id), c.value) << what;
      EXPECT_EQ(owner.messages.size(), 1u) << what;
      EXPECT_EQ(block->LastNotifyParamID(), c.id) << what;
    }
  }
}

TEST_F(ParamBlockTest, IntAndFloatConvertIntoEachOther) {
  // 255.9 shows the order of the steps. It is truncated to 255 first and then lies inside 1 to
  // 255; checked before truncation it would be refused. BOOL does not truncate to a number but
  // asks whether the value is nonzero, so 5 and 2.5 both store 1.
  const struct {
    const char* what;
    std::function<BOOL(IParamBlock2*)> set;
    ParamID id;
    int expectedInt;
    float expectedFloat;
  } cases[] = {
      {"int into a float", [](IParamBlock2* b) { return b->SetValue(kThreshold, 0, 1); },
       kThreshold, 1, 1.0f},
      {"float read as int truncates",
       [](IParamBlock2* b) { return b->SetValue(kThreshold, 0, 0.75f); }, kThreshold, 0, 0.75f},
      {"float into an int truncates",
       [](IParamBlock2* b) { return b->SetValue(kMaterialId, 0, 7.9f); }, kMaterialId, 7, 7.0f},
      {"truncated before the range is checked",
       [](IParamBlock2* b) { return b->SetValue(kMaterialId, 0, 255.9f); }, kMaterialId, 255,
       255.0f},
      {"BOOL stores 1 for any true int",
       [](IParamBlock2* b) { return b->SetValue(kMapEnabled, 0, 5); }, kMapEnabled, 1, 1.0f},
      {"BOOL stores 0", [](IParamBlock2* b) { return b->SetValue(kMapEnabled, 0, 0); }, kMapEnabled,
       0, 0.0f},
      {"BOOL from a float", [](IParamBlock2* b) { return b->SetValue(kMaskEnabled, 0, 2.5f); },
       kMaskEnabled, 1, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.set(block)) << c.what << ": " << block->LastError();
    EXPECT_EQ(block->GetInt(c.id), c.expectedInt) << c.what;
    EXPECT_EQ(block->GetFloat(c.id), c.expectedFloat) << c.what;
  }
}

TEST_F(ParamBlockTest, RefusesUnknownIdsAndValuesOfTheWrongKind) {
  Interval valid = FOREVER;
  int i = 0;
  // The pointer's type selects the texmap overloads, and its null value shows that even clearing a
  // texmap is refused on a number parameter.
  Texmap* tex = nullptr;
  // 3e9 is beyond 2147483647, the largest 32-bit int, and converting such a float is undefined in
  // C++, so it has to be refused before the conversion. NaN needs a check of its own, since it
  // compares false with both ends of a range.
  const struct {
    const char* what;
    std::function<BOOL()> call;
    const char* error;
  } cases[] = {
      {"unknown id", [&] { return block->SetValue(9, 0, 1); },
       "orvt_parameters: no parameter has id 9"},
      {"read of an unknown id", [&] { return block->GetValue(-1, 0, i, valid); },
       "orvt_parameters: no parameter has id -1"},
      {"number into a texmap", [&] { return block->SetValue(kMap, 0, 3); },
       "orvt_parameters: parameter 'map' (id 0): a texmap parameter cannot take a number"},
      {"texmap read as a number", [&] { return block->GetValue(kMask, 0, i, valid); },
       "orvt_parameters: parameter 'mask' (id 1): a texmap parameter cannot be read as a number"},
      {"texmap into a number", [&] { return block->SetValue(kMaterialId, 0, tex); },
       "orvt_parameters: parameter 'MaterialID' (id 4): a number parameter cannot take a "
       "texmap"},
      {"number read as a texmap", [&] { return block->GetValue(kThreshold, 0, tex, valid); },
       "orvt_parameters: parameter 'Threshold' (id 5): a number parameter cannot be read as a "
       "texmap"},
      {"not a number", [&] { return block->SetValue(kThreshold, 0, std::nanf("")); },
       "orvt_parameters: parameter 'Threshold' (id 5): the value is not a number"},
      {"float too large for an int", [&] { return block->SetValue(kMaterialId, 0, 3e9f); },
       "orvt_parameters: parameter 'MaterialID' (id 4): value 3e+09 does not fit an integer"},
      {"table entry", [&] { return block->SetValue(kMaterialId, 0, 9, 1); },
       "orvt_parameters: parameter 'MaterialID' (id 4): is not a table: there is no entry 1"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_STREQ(block->LastError(), c.error) << c.what;
  }
  // Checked once after the whole table: none of the refused calls may have sent a message,
  // recorded an id or changed a value.
  EXPECT_EQ(owner.messages.size(), 0u);
  EXPECT_EQ(block->LastNotifyParamID(), -1);
  EXPECT_EQ(block->GetInt(kMaterialId), 5);
  EXPECT_EQ(block->GetFloat(kThreshold), 0.75f);
}

TEST_F(ParamBlockTest, TexmapsOfTheOwnersReferencesLiveInTheOwner) {
  int deletions = 0;
  auto* first = new FakeTexmap(0.5f, &deletions);
  ASSERT_TRUE(block->SetValue(kMap, 0, first)) << block->LastError();
  EXPECT_EQ(owner.refs[kMapRef], first);
  EXPECT_EQ(block->GetTexmap(kMap), first);
  EXPECT_EQ(first->NumDependents(), 1);
  EXPECT_EQ(first->GetDependent(0), &owner) << "the owner, not the block, refers to it";
  // Both texmap parameters of this description are owner's references, so the block has no
  // references of its own and its texmap calls go through the owner's slots.
  EXPECT_EQ(block->NumRefs(), 0);
  EXPECT_EQ(block->LastNotifyParamID(), kMap);
  ASSERT_EQ(owner.messages.size(), 1u);
  // The sender is the block even though the texmap went into the owner's slot, and one call makes
  // one message.
  EXPECT_EQ(owner.messages[0], std::make_pair(RefTargetHandle(block), REFMSG_CHANGE));

  auto* second = new FakeTexmap(0.25f, &deletions);
  ASSERT_TRUE(block->SetValue(kMap, 0, second));
  EXPECT_EQ(deletions, 1) << "the replaced texmap had no other reference";
  EXPECT_EQ(block->GetTexmap(kMap), second);
  // The cast selects the texmap overload. A null pointer empties the slot, and the second texmap,
  // with no other reference left, is deleted.
  ASSERT_TRUE(block->SetValue(kMap, 0, static_cast<Texmap*>(nullptr)));
  EXPECT_EQ(owner.refs[kMapRef], nullptr);
  EXPECT_EQ(deletions, 2);

  // What the owner itself put in the slot is read back, as long as it is a texture.
  auto* third = new FakeTexmap(1.0f, &deletions);
  owner.ReplaceReference(kMaskRef, third);
  EXPECT_EQ(block->GetTexmap(kMask), third);
  // The slot accepts any reference target, so GetTexmap has to check the kind and give null for
  // this one. Replacing the third texmap deletes it, which brings the count to 3.
  owner.ReplaceReference(kMaskRef, new NotATexmap);
  EXPECT_EQ(block->GetTexmap(kMask), nullptr);
  EXPECT_EQ(deletions, 3);

  IParamBlock2* ownerless = CreateParameterBlock2(&orvtDesc, nullptr);
  // Even setting null is refused: without an owner there is no slot to clear.
  EXPECT_FALSE(ownerless->SetValue(kMap, 0, static_cast<Texmap*>(nullptr)));
  EXPECT_STREQ(ownerless->LastError(),
               "orvt_parameters: parameter 'map' (id 0): the block has no owner to hold it as "
               "reference 0");
  ownerless->DeleteThis();
}

TEST_F(ParamBlockTest, KeysInterpolateAndNarrowTheValidity) {
  {
    AnimateModeOn animate;
    // Makes two keys at once: 0.25 at 100, and one at 0 with the default 0.75. Without the key at
    // 0, times before 100 would change to 0.25 as well.
    ASSERT_TRUE(block->SetValue(kThreshold, 100, 0.25f));
  }
  EXPECT_EQ(block->NumKeys(kThreshold), 2) << "a key at 0 keeps the value it had";
  // A keyed parameter is keyed with animate mode off too.
  block->SetValue(kThreshold, 200, 0.25f);
  block->SetValue(kThreshold, 300, 1.0f);
  block->SetValue(kThreshold, 400, 0.5f);
  const TimeValue keyTimes[] = {0, 100, 200, 300, 400};
  ASSERT_EQ(block->NumKeys(kThreshold), 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(block->GetKeyTime(kThreshold, k), keyTimes[k]);

  const Interval before(TIME_NegInfinity, 0), after(400, TIME_PosInfinity);
  // A read intersects the incoming interval with the span over which its own value holds. At 150
  // the keys at 100 and 200 are equal, so the span is [100, 200], and the incoming [120, 900]
  // becomes [120, 200]. At 50 the value is halfway from 0.75 to 0.25, which is 0.5, and it holds
  // for that instant only.
  const struct {
    TimeValue t;
    Interval incoming;
    float value;
    Interval valid;
  } cases[] = {
      {-50, FOREVER, 0.75f, before},                         // before the first key
      {0, FOREVER, 0.75f, before},                           // at the first key
      {50, FOREVER, 0.5f, Interval(50, 50)},                 // between differing keys
      {100, FOREVER, 0.25f, Interval(100, 200)},             // at a key that starts a flat segment
      {150, FOREVER, 0.25f, Interval(100, 200)},             // between equal keys
      {150, Interval(120, 900), 0.25f, Interval(120, 200)},  // narrowed, not replaced
      {200, FOREVER, 0.25f, Interval(100, 200)},             // at a key that ends a flat segment
      {225, FOREVER, 0.4375f, Interval(225, 225)},  // a quarter of the way: 0.25 + 0.75 / 4
      {250, FOREVER, 0.625f, Interval(250, 250)},
      {300, FOREVER, 1.0f, Interval(300, 300)},  // at a key with differing neighbours
      {350, FOREVER, 0.75f, Interval(350, 350)},
      {375, FOREVER, 0.625f, Interval(375, 375)},  // three quarters down from 1 to 0.5
      {400, FOREVER, 0.5f, after},  // at the last key
      {500, FOREVER, 0.5f, after},  // after the last key
  };
  for (const auto& c : cases) {
    float v = -1;
    Interval valid = c.incoming;
    ASSERT_TRUE(block->GetValue(kThreshold, c.t, v, valid));
    EXPECT_FLOAT_EQ(v, c.value) << "t " << c.t;
    // The intervals are compared as text, so a failure prints their ends.
    EXPECT_EQ(IntervalText(valid), IntervalText(c.valid)) << "t " << c.t;
  }
}

TEST_F(ParamBlockTest, AParameterWithoutKeysLeavesTheValidityAlone) {
  {
    AnimateModeOn animate;
    // The value replaces the old one at every time, which is why it is read back at 0 below
    // although it was set at 100.
    ASSERT_TRUE(block->SetValue(kMaterialId, 100, 9));
  }
  EXPECT_EQ(block->NumKeys(kMaterialId), 0) << "not animatable: set, never keyed";
  EXPECT_EQ(block->GetInt(kMaterialId, 0), 9);

  const ParamID ids[] = {kThreshold, kMaterialId, kMapEnabled, kMap};
  for (ParamID id : ids) {
    // The interval is a narrow one rather than FOREVER, so a read that reset it instead of leaving
    // it alone would show as well.
    Interval valid(10, 20);
    float v;
    Texmap* tex;
    if (id == kMap)
      block->GetValue(id, 15, tex, valid);
    else
      block->GetValue(id, 15, v, valid);
    EXPECT_EQ(IntervalText(valid), "[10, 20]") << "id " << id;
  }
}

TEST_F(ParamBlockTest, TheFirstKeyAtZeroIsTheOnlyKey) {
  AnimateModeOn animate;
  // A first key elsewhere brings a second one at 0 to keep the old value. Here the new key is
  // itself at 0, so there is nothing to keep, and the single key holds at all times.
  ASSERT_TRUE(block->SetValue(kThreshold, 0, 0.5f));
  ASSERT_EQ(block->NumKeys(kThreshold), 1);
  EXPECT_EQ(block->GetKeyTime(kThreshold, 0), 0);
  EXPECT_EQ(block->GetFloat(kThreshold, 1000), 0.5f);
  // The range is checked before the keys are touched; otherwise a refused value could leave a key
  // behind at 100.
  EXPECT_FALSE(block->SetValue(kThreshold, 100, 2.0f));
  EXPECT_EQ(block->NumKeys(kThreshold), 1) << "a refused value made a key";
}

TEST_F(ParamBlockTest, DeleteKeysKeepsTheValueAtZero) {
  {
    AnimateModeOn animate;
    block->SetValue(kThreshold, 100, 0.25f);
  }
  // Animate mode is off by now, but the parameter has keys, so this changes the key at 0 and not
  // the plain value underneath. DeleteKeys then has to take 0.3 from that key.
  block->SetValue(kThreshold, 0, 0.3f);  // the key at 0
  owner.messages.clear();
  block->DeleteKeys(kThreshold);
  EXPECT_EQ(block->NumKeys(kThreshold), 0);
  EXPECT_EQ(block->GetFloat(kThreshold, 100), 0.3f);
  EXPECT_EQ(owner.messages.size(), 1u) << "the values at other times changed";
  Interval valid = FOREVER;
  float v;
  block->GetValue(kThreshold, 100, v, valid);
  EXPECT_EQ(IntervalText(valid), IntervalText(FOREVER));
}

// Keys deleted one at a time: the value between the keys left follows them, and the last key
// deleted leaves its value as the plain one, at every time, not the value from before the keys.
TEST_F(ParamBlockTest, DeletingTheOnlyKeyLeavesItsValue) {
  // No key exists yet and animate mode is off, so 0.3 is stored as the plain value and becomes the
  // key at 0 in the scope below.
  block->SetValue(kThreshold, 0, 0.3f);
  {
    AnimateModeOn animate;
    ASSERT_TRUE(block->SetValue(kThreshold, 100, 0.6f));  // keys at 0 (0.3) and 100
    ASSERT_TRUE(block->SetValue(kThreshold, 200, 0.9f));
  }
  ASSERT_EQ(block->NumKeys(kThreshold), 3);
  // The index counts the keys left at that step: once key 0 is gone, the key at 200 is number 1.
  // After the first step the keys are 0.6 at 100 and 0.9 at 200, so 150 reads (0.6 + 0.9) / 2 =
  // 0.75 and time 0 holds the first key's 0.6.
  const struct {
    int key;  // deleted
    int keysLeft;
    float at0, at150, at300;
  } steps[] = {
      {0, 2, 0.6f, 0.75f, 0.9f},  // the earliest: before the first key left, its value
      {1, 1, 0.6f, 0.6f, 0.6f},   // the latest: one key, one value everywhere
      {0, 0, 0.6f, 0.6f, 0.6f},   // the only one: its value stays, plain
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("key " + std::to_string(step.key) + " deleted, " +
                 std::to_string(step.keysLeft) + " left");
    owner.messages.clear();
    ASSERT_TRUE(block->DeleteKey(kThreshold, step.key));
    EXPECT_EQ(block->NumKeys(kThreshold), step.keysLeft);
    EXPECT_FLOAT_EQ(block->GetFloat(kThreshold, 0), step.at0);
    EXPECT_FLOAT_EQ(block->GetFloat(kThreshold, 150), step.at150);
    EXPECT_FLOAT_EQ(block->GetFloat(kThreshold, 300), step.at300);
    EXPECT_EQ(owner.messages.size(), 1u) << "one change told";
  }
  Interval valid = FOREVER;
  float v = 0;
  block->GetValue(kThreshold, 100, v, valid);
  EXPECT_EQ(IntervalText(valid), IntervalText(FOREVER)) << "no key narrows it any more";
  EXPECT_FALSE(block->DeleteKey(kThreshold, 0)) << "no key is left to delete";
  // The refused deletion changes nothing, and the value is the last key's 0.6, not the 0.3 from
  // before the keys.
  EXPECT_EQ(block->GetFloat(kThreshold, 0), 0.6f);
}

TEST(ParamBlockKeysTest, AnAnimatedIntRoundsBetweenKeys) {
  ParamBlockDesc2 desc(9, "ints", 0, nullptr, 0, 0, "steps", TYPE_INT, P_ANIMATABLE, 0, end, end);
  IParamBlock2* b = CreateParameterBlock2(&desc, nullptr);
  {
    AnimateModeOn animate;
    b->SetValue(0, 100, 10);
  }
  // The keys are 0 at time 0, from the missing default, and 10 at 100. Time 25 gives 2.5, which
  // rounds to 3 where truncation would give 2; time 74 gives 7.4, which rounds to 7.
  const std::pair<TimeValue, int> cases[] = {{25, 3}, {50, 5}, {74, 7}, {100, 10}};
  for (const auto& c : cases) EXPECT_EQ(b->GetInt(0, c.first), c.second) << "t " << c.first;
  b->DeleteThis();
}

// A value set at the time of a key replaces that key, with animate mode on or off: a second key
// at the same time would read right there, but leave one side's interpolation on the stale one.
TEST_F(ParamBlockTest, SettingAValueAtAKeysTimeReplacesTheKey) {
  const TimeValue keyTimes[] = {0, 100, 200};
  for (bool animate : {true, false})
    for (int replaced = 0; replaced < 3; ++replaced) {
      SCOPED_TRACE(std::string("animate mode ") + (animate ? "on" : "off") + ", key at " +
                   std::to_string(keyTimes[replaced]));
      // Clears the keys of the round before. Only then does the next line store 0.75 as a plain
      // value, which the first key set at 100 turns into the key at 0.
      block->DeleteKeys(kThreshold);
      ASSERT_TRUE(block->SetValue(kThreshold, 0, 0.75f));
      {
        AnimateModeOn on;
        ASSERT_TRUE(block->SetValue(kThreshold, 100, 0.25f));
        ASSERT_TRUE(block->SetValue(kThreshold, 200, 0.5f));
      }
      ASSERT_EQ(block->NumKeys(kThreshold), 3);

      // The guard sits behind a pointer so that it can be left out. It covers just the one
      // SetValue under test and is released before the reads.
      std::unique_ptr<AnimateModeOn> on(animate ? new AnimateModeOn : nullptr);
      ASSERT_TRUE(block->SetValue(kThreshold, keyTimes[replaced], 1.0f));
      on.reset();

      EXPECT_EQ(block->NumKeys(kThreshold), 3);
      // The bound of 3 keeps the index inside keyTimes if a duplicate key was added; the count
      // check above has already reported that.
      for (int k = 0; k < block->NumKeys(kThreshold) && k < 3; ++k)
        EXPECT_EQ(block->GetKeyTime(kThreshold, k), keyTimes[k]) << "key " << k;
      // With the key at 100 replaced, the expected keys are 0.75, 1 and 0.5, so time 50 reads
      // 0.875 and time 150 reads 0.75. Sampling both sides catches a stale key that affects only
      // one of them.
      float v[3] = {0.75f, 0.25f, 0.5f};
      v[replaced] = 1.0f;
      const std::pair<TimeValue, float> samples[] = {
          {-50, v[0]}, {0, v[0]},   {50, (v[0] + v[1]) / 2}, {100, v[1]},
          {150, (v[1] + v[2]) / 2}, {200, v[2]}, {250, v[2]},
      };
      for (const auto& s : samples)
        EXPECT_FLOAT_EQ(block->GetFloat(kThreshold, s.first), s.second) << "t " << s.first;
    }
}

TEST_F(ParamBlockTest, AChangeIsRecordedAndReachesTheOwner) {
  EXPECT_EQ(block->LastNotifyParamID(), -1);
  // The message names the block but not the parameter, so the block's last id is how a receiver
  // learns what changed.
  ASSERT_TRUE(block->SetValue(kMaterialId, 0, 9));
  EXPECT_EQ(block->LastNotifyParamID(), kMaterialId);
  ASSERT_TRUE(block->SetValue(kMapEnabled, 0, 0));
  EXPECT_EQ(block->LastNotifyParamID(), kMapEnabled);
  const std::vector<std::pair<RefTargetHandle, RefMessage>> expected = {{block, REFMSG_CHANGE},
                                                                        {block, REFMSG_CHANGE}};
  EXPECT_EQ(owner.messages, expected);
}

TEST_F(ParamBlockTest, MakeAutoParamBlocksInstallsTheBlockInTheOwner) {
  EXPECT_EQ(block->GetDesc(), &orvtDesc);
  EXPECT_EQ(block->GetOwner(), &owner);
  EXPECT_EQ(block->ID(), 0);
  EXPECT_EQ(block->SuperClassID(), PARAMETER_BLOCK2_CLASS_ID);
  CStr name;
  block->GetClassName(name);
  EXPECT_STREQ(name, "ParamBlock2");
  // The owner is the only one that refers to a new block, so the block goes when the owner lets go
  // of it.
  ASSERT_EQ(block->NumDependents(), 1);
  EXPECT_EQ(block->GetDependent(0), &owner);
}

TEST(ClassDesc2Test, MakeAutoParamBlocksReplacesAndDeletesAnEarlierBlock) {
  // A local descriptor, so the two descriptions below do not add to the count of orvtClassDesc.
  BlockClassDesc cd;
  // A texmap that is not the owner's is the block's own reference, and goes with the block.
  // clang-format off
  ParamBlockDesc2 own(1, "own_refs", 0, &cd, P_AUTO_CONSTRUCT, kSpareRef,
                      0, "pattern", TYPE_TEXMAP, 0, 0, end,
                      1, "amount", TYPE_FLOAT, 0, 0, end, end);
  // Registered and marked for automatic construction, but 99 is no type. MakeAutoParamBlocks has
  // to pass it over and still make the other block.
  ParamBlockDesc2 invalid(2, "invalid", 0, &cd, P_AUTO_CONSTRUCT, kMapRef,
                          0, "broken", 99, 0, 0, end, end);
  // clang-format on
  ASSERT_EQ(own.Error(), nullptr) << own.Error();
  ASSERT_NE(invalid.Error(), nullptr);

  Owner owner;
  cd.MakeAutoParamBlocks(&owner);
  IParamBlock2* first = owner.BlockAt(kSpareRef);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(owner.refs[kMapRef], nullptr) << "a block was made from an invalid description";

  int deletions = 0;
  auto* tex = new FakeTexmap(0.5f, &deletions);
  ASSERT_TRUE(first->SetValue(0, 0, tex)) << first->LastError();
  // The opposite of an owner's texmap: without P_OWNERS_REF the block itself holds the reference,
  // and the owner's slots know nothing of it.
  ASSERT_EQ(first->NumRefs(), 1);
  EXPECT_EQ(first->GetReference(0), tex);
  EXPECT_EQ(first->GetTexmap(0), tex);

  // Replacing the reference drops the last one to the first block, which is deleted along with its
  // texmap. The first pointer is good only for comparing addresses after this.
  cd.MakeAutoParamBlocks(&owner);
  IParamBlock2* second = owner.BlockAt(kSpareRef);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(deletions, 1) << "the earlier block was not deleted";
  EXPECT_EQ(second->GetTexmap(0), nullptr);
}

// Records each call as one line of text with the block's name, the parameter id and the table
// index. It can also remove another listener in the middle of a call, which tests that the
// descriptor's walk over its listeners survives a change to the list.
class RecordingListener : public UIInvalidationListener {
 public:
  void InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex) override {
    calls.push_back(std::string(pbd->InternalName()) + " " + std::to_string(id) + " " +
                    std::to_string(tabIndex));
    if (removeOnCall) cd->RemoveUIListener(removeOnCall);
  }
  std::vector<std::string> calls;
  // Has to be set whenever removeOnCall is, since the call goes through it unchecked.
  ClassDesc2* cd = nullptr;
  UIInvalidationListener* removeOnCall = nullptr;
};

TEST(ClassDesc2Test, InvalidateUIReachesTheListeners) {
  BlockClassDesc cd;
  RecordingListener a, b, c;
  cd.AddUIListener(&a);
  cd.AddUIListener(&b);
  cd.InvalidateUI(&orvtDesc, kThreshold);
  cd.InvalidateUI(&orvtDesc);
  // The -1 values are the defaults of the arguments left out: no particular table entry in the
  // first call, and no particular parameter either in the second.
  const std::vector<std::string> both = {"orvt_parameters 5 -1", "orvt_parameters -1 -1"};
  EXPECT_EQ(a.calls, both);
  EXPECT_EQ(b.calls, both);

  // A listener that closes another's rollup while it is told.
  cd.AddUIListener(&c);
  a.calls.clear(), b.calls.clear();
  a.cd = &cd;
  a.removeOnCall = &b;
  // The listeners are told in the order they were added, so a removes b before b's turn comes. b
  // must be skipped although the round has begun, and c, which comes after the gap, must still be
  // told.
  cd.InvalidateUI(&orvtDesc, kMaterialId, 0);
  EXPECT_EQ(a.calls, std::vector<std::string>{"orvt_parameters 4 0"});
  EXPECT_TRUE(b.calls.empty()) << "a removed listener was told";
  EXPECT_EQ(c.calls, std::vector<std::string>{"orvt_parameters 4 0"});

  cd.RemoveUIListener(&a);
  cd.InvalidateUI(&orvtDesc, kMap);
  EXPECT_EQ(a.calls.size(), 1u);
  // c was told in the round with the removal and again in this one, while a, now removed, stays at
  // its single call.
  EXPECT_EQ(c.calls.size(), 2u);
}

// The owner goes while a rollup keeps its block alive.
TEST(ParamBlockOwnerTest, ABlockOutlivingItsOwnerNeverCallsIt) {
  // On the heap, because the test has to delete the owner while the block lives on.
  auto* owner = new Owner;
  orvtClassDesc.MakeAutoParamBlocks(owner);
  IParamBlock2* block = owner->BlockAt(kBlockRef);
  ASSERT_NE(block, nullptr);
  int deletions = 0;
  ASSERT_TRUE(block->SetValue(kMap, 0, new FakeTexmap(0.5f, &deletions))) << block->LastError();
  ASSERT_TRUE(block->SetValue(kMaterialId, 0, 9));
  // A second reference to the block, which keeps it alive once the owner's is gone.
  Holder rollup;
  ASSERT_EQ(rollup.ReplaceReference(0, block), REF_SUCCEED);
  EXPECT_EQ(block->GetOwner(), owner) << "a rollup's reference made it the owner";

  // Deleting the owner drops its references, and the block has to forget it at the same moment: a
  // later texmap read or write through the old pointer would reach a deleted object.
  owner->DeleteThis();
  EXPECT_EQ(deletions, 1) << "the owner's texmap goes with the owner";
  EXPECT_EQ(block->GetOwner(), nullptr);
  EXPECT_EQ(block->GetTexmap(kMap), nullptr);
  auto* later = new FakeTexmap(1.0f, &deletions);
  // A refused SetValue takes no reference to the texmap, so the test still has to delete it by
  // hand further down.
  EXPECT_FALSE(block->SetValue(kMap, 0, later));
  EXPECT_STREQ(block->LastError(),
               "orvt_parameters: parameter 'map' (id 0): the block has no owner to hold it as "
               "reference 0");
  EXPECT_EQ(block->GetInt(kMaterialId), 9) << "the block's own values stay";
  later->DeleteThis();
}

// A block made for no one, as one that is loaded or cloned, goes to the first maker of the
// described class that takes it at the described reference number while it has no owner.
TEST(ParamBlockOwnerTest, ABlockMadeForNoOneBelongsToTheMakerThatHoldsItAsItsOwn) {
  IParamBlock2* block = CreateParameterBlock2(&orvtDesc, nullptr);
  ASSERT_NE(block, nullptr);
  // Takes the block in the first step and holds it to the end, so it survives the steps in which
  // no owner has it.
  Holder rollup;
  Owner a, b, c, stranger;
  // Has the same slots as the others but another class id, so only the class check can turn it
  // down.
  stranger.classId = Class_ID(0x5742, 1);
  // The steps build on each other and must run in this order. A maker is considered only at the
  // moment it takes the block: c takes it while b is the owner, so it is passed over and does not
  // move up when b lets go. It becomes the owner only after releasing the slot and taking the
  // block anew.
  const struct {
    const char* step;
    std::function<RefResult()> call;
    ReferenceMaker* owner;  // the block's owner after the step
  } steps[] = {
      {"a rollup takes it", [&] { return rollup.ReplaceReference(0, block); }, nullptr},
      {"another class at the block's slot",
       [&] { return stranger.ReplaceReference(kBlockRef, block); }, nullptr},
      {"the class at another slot", [&] { return a.ReplaceReference(kSpareRef, block); }, nullptr},
      {"the class at the block's slot", [&] { return b.ReplaceReference(kBlockRef, block); }, &b},
      {"a second one, while b owns it", [&] { return c.ReplaceReference(kBlockRef, block); }, &b},
      {"b's other slot lets go", [&] { return b.ReplaceReference(kSpareRef, block); }, &b},
      {"", [&] { return b.DeleteReference(kSpareRef); }, &b},
      {"the owner lets go", [&] { return b.DeleteReference(kBlockRef); }, nullptr},
      {"c, holding it from before, does not become the owner",
       [&] { return c.ReplaceReference(kMapRef, nullptr); }, nullptr},
      {"c takes it again", [&] { return c.DeleteReference(kBlockRef); }, nullptr},
      {"", [&] { return c.ReplaceReference(kBlockRef, block); }, &c},
  };
  // A step with an empty name finishes the one before it. The owner is checked after every single
  // call, so an ownership that was wrong only for a while is caught as well.
  for (const auto& s : steps) {
    EXPECT_EQ(s.call(), REF_SUCCEED) << s.step;
    EXPECT_EQ(block->GetOwner(), s.owner) << s.step;
  }
  auto* tex = new FakeTexmap;
  ASSERT_TRUE(block->SetValue(kMask, 0, tex)) << block->LastError();
  EXPECT_EQ(c.refs[kMaskRef], tex) << "the owner's reference is c's";
}

TEST_F(ParamBlockTest, ASuccessfulReadLeavesLastErrorAsItWas) {
  {
    AnimateModeOn animate;
    // Gives the parameter keys, so the reads at 50 and 70 below go through interpolation too.
    ASSERT_TRUE(block->SetValue(kThreshold, 100, 0.5f));
  }
  ASSERT_FALSE(block->SetValue(kMaterialId, 0, 0));
  // A copy, because the next refusal or successful change alters the text behind LastError.
  const std::string refusal = block->LastError();
  ASSERT_FALSE(refusal.empty());

  Interval valid = FOREVER;
  int i;
  float f;
  Texmap* tex;
  const std::pair<const char*, std::function<void()>> reads[] = {
      {"GetValue int", [&] { block->GetValue(kMaterialId, 0, i, valid); }},
      {"GetValue float", [&] { block->GetValue(kThreshold, 50, f, valid); }},
      {"GetValue texmap", [&] { block->GetValue(kMap, 0, tex, valid); }},
      {"GetInt", [&] { block->GetInt(kMapEnabled); }},
      {"GetFloat", [&] { block->GetFloat(kThreshold, 70); }},
      {"GetTexmap", [&] { block->GetTexmap(kMask); }},
      {"NumKeys", [&] { block->NumKeys(kThreshold); }},
      {"GetKeyTime", [&] { block->GetKeyTime(kThreshold, 1); }},
  };
  for (const auto& r : reads) {
    r.second();
    EXPECT_EQ(block->LastError(), refusal) << r.first;
  }

  // A refused read says why; a change that succeeds clears it.
  EXPECT_FALSE(block->GetValue(kMap, 0, i, valid));
  EXPECT_STREQ(block->LastError(),
               "orvt_parameters: parameter 'map' (id 0): a texmap parameter cannot be read as a "
               "number");
  // Clearing on success lets a caller take an empty text after a change to mean that the change
  // went through.
  ASSERT_TRUE(block->SetValue(kMaterialId, 0, 6));
  EXPECT_STREQ(block->LastError(), "");
}

TEST_F(ParamBlockTest, EachThreadHasItsOwnRefusals) {
  ASSERT_FALSE(block->SetValue(kMaterialId, 0, 0));
  const std::string mine = block->LastError();

  // Written by the other thread and read here only after join, which orders the two, so no lock is
  // needed.
  std::string before, after;
  std::thread other([&] {
    before = block->LastError();
    int v;
    Interval valid = FOREVER;
    block->GetValue(99, 0, v, valid);
    after = block->LastError();
  });
  other.join();
  EXPECT_EQ(before, "") << "another thread's refusal";
  EXPECT_EQ(after, "orvt_parameters: no parameter has id 99");
  EXPECT_EQ(block->LastError(), mine);

  // The record belongs to the block that refused: another block's refusal replaces it.
  IParamBlock2* second = CreateParameterBlock2(&orvtDesc, nullptr);
  EXPECT_STREQ(second->LastError(), "");
  EXPECT_FALSE(second->SetValue(kThreshold, 0, 2.0f));
  // A thread keeps one record rather than one for each block. The refusal of second replaced the
  // record of block, so block reads as if it had refused nothing.
  EXPECT_STREQ(block->LastError(), "");
  second->DeleteThis();
}

// Evaluation reads the values of a keyed block from all cores at once.
TEST_F(ParamBlockTest, ReadsFromManyThreadsAgreeWithReadsFromOne) {
  {
    AnimateModeOn animate;
    // With the key at 0 the keys are 0.75, 0.2, 0.4 and 0.8 at 0, 100, 200 and 400. The times 0 to
    // 499 then cover each segment between keys and the stretch after the last one.
    for (TimeValue t : {100, 200, 400}) ASSERT_TRUE(block->SetValue(kThreshold, t, t / 500.0f));
  }
  constexpr int kTimes = 500;
  std::vector<float> expected(kTimes);
  std::vector<Interval> expectedValid(kTimes);
  // Read by a single thread before the others start, so these results can serve as the reference.
  for (int t = 0; t < kTimes; ++t) {
    expectedValid[t] = FOREVER;
    block->GetValue(kThreshold, t, expected[t], expectedValid[t]);
  }

  // One counter for each thread. Different elements of a vector of int may be written at the same
  // time without a lock, and the counters are compared only after the joins.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int n = 0; n < 8; ++n) {
    // n is captured by value because the loop goes on changing it while the threads run. The rest
    // is shared by reference and outlives them, since they are joined before the test returns.
    threads.emplace_back([&, n] {
      for (int round = 0; round < 40; ++round) {
        for (int t = 0; t < kTimes; ++t) {
          float v = -1;
          Interval valid = FOREVER;
          // Compared exactly: the same keys and the same arithmetic have to give the same float on
          // each thread. MaterialID has no keys, so reading its plain 5 alongside covers the other
          // path through the block.
          if (!block->GetValue(kThreshold, t, v, valid) || v != expected[t] ||
              !(valid == expectedValid[t]) || block->GetInt(kMaterialId) != 5)
            ++mismatches[n];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
