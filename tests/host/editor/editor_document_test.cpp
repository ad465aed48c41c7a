// The editor's document without a window: what its listeners are told, in which order, and
// that the object is up to date at the document's frame whenever they are told.
#include "editor_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "animate_mode.h"
#include "fixtures/fresh_texture.h"
#include "param_block.h"
#include "texture/orvanti_param_block.h"

namespace {

// Records each change with the texture's cached threshold as it is when told.
class Recorder : public EditorDocument::Listener {
 public:
  explicit Recorder(OrvantiTex** tex) : tex_(tex) {}
  void DocumentChanged(EditorDocument::Change change) override {
    changes.push_back(change);
    thresholds.push_back(*tex_ ? (*tex_)->threshold : -1.0f);
  }
  void Clear() {
    changes.clear();
    thresholds.clear();
  }
  std::vector<EditorDocument::Change> changes;
  std::vector<float> thresholds;

 private:
  OrvantiTex** tex_;
};

class DocumentTest : public FreshTexture {
 protected:
  void SetUp() override {
    FreshTexture::SetUp();
    // Keyed 0.2 at frame 0 to 0.8 at frame 3.
    SetAnimateMode(TRUE);
    ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 0, 0.2f));
    ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 3 * TICKS_PER_FRAME, 0.8f));
    SetAnimateMode(FALSE);
    document.AddListener(&recorder);
    document.Open(nullptr, nullptr);
    document.Show(tex);
    document.SetFrameRange(0, 3);
    recorder.Clear();
  }
  void TearDown() override {
    document.RemoveListener(&recorder);
    document.Close();
    FreshTexture::TearDown();
  }

  EditorDocument document;
  Recorder recorder{&tex};
};

using C = EditorDocument::Change;

// kChanging comes first, the object still at the frame before (a render view stops there).
TEST_F(DocumentTest, ANewFrameBringsTheObjectThereBeforeListenersAreTold) {
  document.SetFrame(3);
  EXPECT_EQ(recorder.changes, (std::vector<C>{EditorDocument::kChanging, EditorDocument::kFrame}));
  EXPECT_EQ(recorder.thresholds, (std::vector<float>{0.2f, 0.8f}));
  EXPECT_EQ(document.Time(), 3 * TICKS_PER_FRAME);

  recorder.Clear();
  document.SetFrame(3);
  document.SetFrame(9);  // held at the last frame, which is shown already
  EXPECT_TRUE(recorder.changes.empty()) << "no change, nothing told";

  document.SetFrameRange(0, 1);
  EXPECT_EQ(recorder.changes, (std::vector<C>{EditorDocument::kFrameRange,
                                              EditorDocument::kChanging, EditorDocument::kFrame}));
  EXPECT_EQ(document.Frame(), 1);
  EXPECT_FLOAT_EQ(recorder.thresholds.back(), 0.4f);
}

// A change to the object from anywhere reaches the listeners with the object up to date at the
// document's frame, once as an edit, once as the scene becoming modified, and as its keys.
TEST_F(DocumentTest, AChangeToTheObjectIsToldWithTheObjectUpToDate) {
  document.SetFrame(3);
  recorder.Clear();
  ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 3 * TICKS_PER_FRAME, 0.6f));
  EXPECT_EQ(recorder.changes, (std::vector<C>{EditorDocument::kEdited, EditorDocument::kModified,
                                              EditorDocument::kKeys}));
  for (float seen : recorder.thresholds) EXPECT_FLOAT_EQ(seen, 0.6f);
  EXPECT_TRUE(document.Modified());
  EXPECT_EQ(document.KeyFrames(), (std::vector<int>{0, 3}));

  recorder.Clear();
  ASSERT_TRUE(tex->paramBlock->SetValue(MaterialID, 0, 9));
  EXPECT_EQ(recorder.changes, (std::vector<C>{EditorDocument::kEdited, EditorDocument::kKeys}))
      << "modified already: not told again";
}

// A change that the document refuses (a keyed value at a frame without a key, animate mode
// off) is told as a status, and nothing changes.
TEST_F(DocumentTest, ARefusedChangeIsToldAsItsStatus) {
  document.SetFrame(2);
  recorder.Clear();
  EXPECT_FALSE(document.ParamChanging(tex->paramBlock, Threshold));
  EXPECT_EQ(recorder.changes, (std::vector<C>{EditorDocument::kStatus}));
  EXPECT_EQ(document.Status(),
            "Threshold is animated: a change at frame 2, which has no key, needs Animate");
  EXPECT_TRUE(document.ParamChanging(tex->paramBlock, MaterialID));
  EXPECT_EQ(document.Status(), "");
  EXPECT_EQ(recorder.changes,
            (std::vector<C>{EditorDocument::kStatus, EditorDocument::kStatus,
                            EditorDocument::kChanging}))
      << "a change let through is told as coming";
}

// A change let through, an undo and a redo are each told as coming while the object still
// holds the value before, then as made.
TEST_F(DocumentTest, EveryChangeIsToldAsComingBeforeItIsMade) {
  struct Case {
    const char* what;
    std::function<void()> change;
    float before, after;
  };
  const Case cases[] = {
      {"an edit", [this] {
         ASSERT_TRUE(document.ParamChanging(tex->paramBlock, Threshold));
         ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 0, 0.5f));
         document.ControlHeld(false);
       }, 0.2f, 0.5f},
      {"an undo", [this] { document.Undo(); }, 0.5f, 0.2f},
      {"a redo", [this] { document.Redo(); }, 0.2f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.Clear();
    c.change();
    ASSERT_GE(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[0], EditorDocument::kChanging);
    EXPECT_FLOAT_EQ(recorder.thresholds[0], c.before);
    // The last edit told: an undo may set the keys it restores one after another.
    auto edited = std::find(recorder.changes.rbegin(), recorder.changes.rend(), EditorDocument::kEdited);
    ASSERT_NE(edited, recorder.changes.rend());
    EXPECT_FLOAT_EQ(recorder.thresholds[recorder.changes.rend() - edited - 1], c.after);
  }
}

// The object deleted while shown: the document lets go of it and says so.
TEST_F(DocumentTest, TheObjectDeletedIsToldAsNoneShown) {
  tex->DeleteThis();
  tex = nullptr;
  EXPECT_EQ(document.Object(), nullptr);
  EXPECT_EQ(recorder.changes, (std::vector<C>{EditorDocument::kShown}));
  EXPECT_TRUE(document.KeyFrames().empty());
}

}  // namespace
