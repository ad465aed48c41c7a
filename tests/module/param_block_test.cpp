// The module's parameter block description as the host received it, and the
// block that it gives every texture: header, each parameter's definition and
// rollup binding, ranges and which parameters animate.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "animate_mode.h"
#include "fixtures/fresh_texture.h"
#include "fixtures/orvanti_module.h"
#include "resource.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

namespace {

// Asks the module's descriptor for block 0 on each call. The result may be null, so the tests
// assert on it before use.
ParamBlockDesc2* Description() { return OrvantiModule::Get().Desc()->GetParamBlockDescByID(0); }

TEST(Description, IsTheDescriptorsOneBlockWithItsRollup) {
  ClassDesc2* cd = OrvantiModule::Get().Desc();
  ASSERT_EQ(cd->NumParamBlockDescs(), 1);
  ParamBlockDesc2* pbd = Description();
  ASSERT_NE(pbd, nullptr);
  // The message is evaluated only on failure, when Error() is not null and can be printed.
  EXPECT_EQ(pbd->Error(), nullptr) << pbd->Error();
  EXPECT_EQ(pbd->cd, cd);
  EXPECT_EQ(pbd->ID(), 0);
  EXPECT_STREQ(pbd->InternalName(), "orvt_parameters");
  EXPECT_EQ(pbd->LocalName(), 0);
  EXPECT_EQ(pbd->Flags(), 6);
  // Reference 2 is the block's place in the texture, behind the two sub-textures at 0 and 1; the
  // refNo column of the next test's table holds those two.
  EXPECT_EQ(pbd->RefNo(), 2);
  EXPECT_EQ(pbd->DialogTemplate(), IDD_PARAMS);
  EXPECT_EQ(pbd->Title(), IDS_PARAMS);
  EXPECT_EQ(pbd->TestFlags(), 0);
  EXPECT_EQ(pbd->RollupFlags(), 0);
  EXPECT_EQ(pbd->UserDlgProc(), nullptr);
}

TEST(Description, EachParameterAndItsControls) {
  ParamBlockDesc2* pbd = Description();
  ASSERT_NE(pbd, nullptr);
  // Row i describes parameter ID i, so the rows must stay in ID order. Defaults have a column for
  // each number type, and only the one that fits the row's type is compared; texture parameters
  // have no default to check.
  const struct {
    const char* name;
    ParamType type;
    int flags, localName;
    int defaultInt;
    float defaultFloat;
    bool hasRange;
    // One pair of columns serves both kinds because 1 and 255 are exact as floats and come back
    // unchanged from the cast to int.
    float low, high;  // as floats for both kinds
    ControlType control;
    EditSpinnerType editType;
    // A spinner has two controls, the edit field first and the arrows second; for other controls
    // the second entry is a filler.
    int ids[2];
    float scale;
    // Only the texture parameters belong to a reference and a sub-texture slot, 0 for map and 1
    // for mask; -1 stands for none.
    int refNo, subTexNo;
  } expected[] = {
      {"map", TYPE_TEXMAP, P_OWNERS_REF, IDS_TEXTURE_INPUT, 0, 0, false, 0, 0,
       TYPE_TEXMAPBUTTON, EditSpinnerType(0), {IDC_MAP, 0}, 0, 0, 0},
      {"mask", TYPE_TEXMAP, P_OWNERS_REF, IDS_MASK_TEXTURE, 0, 0, false, 0, 0,
       TYPE_TEXMAPBUTTON, EditSpinnerType(0), {IDC_MASK, 0}, 0, 1, 1},
      {"mapEnabled", TYPE_BOOL, 0, IDS_TEXTURE_ENABLED, 1, 0, false, 0, 0, TYPE_SINGLECHEKBOX,
       EditSpinnerType(0), {IDC_MAP_ON, 0}, 0, -1, -1},
      {"maskEnabled", TYPE_BOOL, 0, IDS_MASK_ENABLED, 1, 0, false, 0, 0, TYPE_SINGLECHEKBOX,
       EditSpinnerType(0), {IDC_MASK_ON, 0}, 0, -1, -1},
      {"MaterialID", TYPE_INT, 0, IDS_MATERIAL_ID, 5, 0, true, 1, 255, TYPE_SPINNER,
       EDITTYPE_INT, {IDC_MATID_EDIT, IDC_MATID_SPIN}, 1.0f, -1, -1},
      {"Threshold", TYPE_FLOAT, P_ANIMATABLE, IDS_INTENSITY_THRESHOLD, 0, 0.75f, true, 0, 1,
       TYPE_SPINNER, EDITTYPE_FLOAT, {IDC_THRESH_EDIT, IDC_THRESH_SPIN}, 0.01f, -1, -1},
  };
  // Has to be fatal: the loop reads six definitions and six rows, so a shorter description must
  // not get that far.
  ASSERT_EQ(pbd->Count(), 6);
  std::set<int> bound;
  for (int i = 0; i < 6; ++i) {
    const ParamDef& got = pbd->GetParamDef(i);
    const auto& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.id, i);
    EXPECT_STREQ(got.internalName, want.name);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.localName, want.localName);
    // The parameter's type decides which member of defaultValue holds the number; the range below
    // is read by the same rule.
    if (want.type == TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(got.defaultValue.f, want.defaultFloat);
    } else if (want.type != TYPE_TEXMAP) {
      EXPECT_EQ(got.defaultValue.i, want.defaultInt);
    }
    EXPECT_EQ(got.hasRange, want.hasRange);
    if (want.hasRange && want.type == TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(got.rangeLow.f, want.low);
      EXPECT_FLOAT_EQ(got.rangeHigh.f, want.high);
    } else if (want.hasRange) {
      EXPECT_EQ(got.rangeLow.i, static_cast<int>(want.low));
      EXPECT_EQ(got.rangeHigh.i, static_cast<int>(want.high));
    }
    EXPECT_EQ(got.controlType, want.control);
    EXPECT_EQ(got.controlIds[0], want.ids[0]);
    // The edit type, second ID and scale are compared for spinners only, so the zeros in the other
    // rows are never tested.
    if (want.control == TYPE_SPINNER) {
      EXPECT_EQ(got.editType, want.editType);
      EXPECT_EQ(got.controlIds[1], want.ids[1]);
      EXPECT_EQ(got.scale, want.scale);
    }
    EXPECT_EQ(got.refNo, want.refNo);
    EXPECT_EQ(got.subTexNo, want.subTexNo);
    // Four single controls and two spinner pairs make eight IDs. The set drops duplicates, so two
    // parameters bound to one control would leave it short and fail the comparison after the loop.
    bound.insert(got.controlIds[0]);
    if (got.controlType == TYPE_SPINNER) bound.insert(got.controlIds[1]);
  }
  // Only these controls of the template are bound; the preview and the labels are not.
  EXPECT_EQ(bound, (std::set<int>{IDC_MAP, IDC_MASK, IDC_MAP_ON, IDC_MASK_ON, IDC_MATID_EDIT,
                                  IDC_MATID_SPIN, IDC_THRESH_EDIT, IDC_THRESH_SPIN}));
}

using BlockTest = FreshTexture;

// The cases run in order on one block, and each refused value must leave what the case before it
// set: MaterialID keeps its default 5 after 0 is refused, and stays at 255 after 256 is.
TEST_F(BlockTest, RangesAreInclusive) {
  IParamBlock2* pb = tex->paramBlock;
  const struct {
    ParamID id;
    float value;
    bool accepted;
  } cases[] = {
      {MaterialID, 0, false},      {MaterialID, 1, true},         {MaterialID, 255, true},
      {MaterialID, 256, false},    {Threshold, -0.01f, false},    {Threshold, 0.0f, true},
      {Threshold, 1.0f, true},     {Threshold, 1.01f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("parameter " + std::to_string(c.id) + " = " + std::to_string(c.value));
    float before = pb->GetFloat(c.id);
    // The cast picks the int overload of SetValue for MaterialID; c.value alone would call the
    // float one.
    BOOL ok = c.id == MaterialID ? pb->SetValue(c.id, 0, static_cast<int>(c.value))
                                 : pb->SetValue(c.id, 0, c.value);
    // Copied before GetFloat below, since a read of the block clears the message.
    std::string error = pb->LastError();
    EXPECT_EQ(ok != FALSE, c.accepted) << error;
    EXPECT_EQ(error.empty(), c.accepted) << error;
    EXPECT_FLOAT_EQ(pb->GetFloat(c.id), c.accepted ? c.value : before);
  }
}

TEST_F(BlockTest, OnlyThresholdCanBeKeyed) {
  IParamBlock2* pb = tex->paramBlock;
  // With animate mode on, a value set at time 100 becomes a key if the parameter is animatable.
  // The mode is not part of the block, so it is switched off again before the results are read.
  SetAnimateMode(TRUE);
  ASSERT_TRUE(pb->SetValue(mapEnabled, 100, FALSE));
  ASSERT_TRUE(pb->SetValue(maskEnabled, 100, FALSE));
  ASSERT_TRUE(pb->SetValue(MaterialID, 100, 9));
  ASSERT_TRUE(pb->SetValue(Threshold, 100, 0.5f));
  SetAnimateMode(FALSE);
  // The three parameters without P_ANIMATABLE accept the value at time 100 but store it without a
  // key.
  EXPECT_EQ(pb->NumKeys(mapEnabled), 0);
  EXPECT_EQ(pb->NumKeys(maskEnabled), 0);
  EXPECT_EQ(pb->NumKeys(MaterialID), 0);
  EXPECT_EQ(pb->NumKeys(Threshold), 2) << "the key at 100 and one at 0 keeping 0.75";
  EXPECT_EQ(pb->GetInt(MaterialID, 0), 9) << "a value for all times";
  EXPECT_FLOAT_EQ(pb->GetFloat(Threshold, 0), 0.75f);
  EXPECT_FLOAT_EQ(pb->GetFloat(Threshold, 100), 0.5f);
}

// The sub-textures are held by the texture's own references, as P_OWNERS_REF says, so the block
// itself refers to nothing. Its single dependent is the texture that owns it.
TEST_F(BlockTest, TextureParametersAddNoReferencesOfTheirOwn) {
  EXPECT_EQ(tex->paramBlock->NumRefs(), 0);
  EXPECT_EQ(tex->paramBlock->GetOwner(), tex);
  EXPECT_EQ(tex->paramBlock->NumDependents(), 1);
  EXPECT_EQ(tex->paramBlock->GetDependent(0), tex);
}

}  // namespace
