// The reference graph: making, replacing and deleting references, dependents,
// change messages travelling up the graph, and who deletes whom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference.h"

namespace {

// A node of a test graph with a fixed number of reference slots. It logs the
// messages it receives and its own deletion into a shared journal.
class Node : public ReferenceTarget {
 public:
  Node(std::string name, std::vector<std::string>* journal, int slots = 2)
      : name(std::move(name)), journal(journal), refs(slots, nullptr) {}
  ~Node() override { journal->push_back(name + " deleted"); }

  int NumRefs() override { return static_cast<int>(refs.size()); }
  RefTargetHandle GetReference(int i) override { return refs[i]; }
  void SetReference(int i, RefTargetHandle t) override { refs[i] = t; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle from, PartID&, RefMessage msg) override {
    // A target being deleted is only half there: its pointer may be compared, not used.
    std::string sender = msg == REFMSG_TARGET_DELETED ? "?" : static_cast<Node*>(from)->name;
    journal->push_back(name + " <- " + sender + " " + std::to_string(msg));
    return answer;
  }

  std::string name;
  std::vector<std::string>* journal;
  std::vector<RefTargetHandle> refs;
  RefResult answer = REF_SUCCEED;
};

class ReferenceTest : public ::testing::Test {
 protected:
  Node* NewNode(const char* name, int slots = 2) { return new Node(name, &journal, slots); }
  std::vector<std::string> journal;
};

TEST_F(ReferenceTest, ReplaceReferenceSetsTheSlotAndTheDependent) {
  Node* owner = NewNode("owner");
  Node* a = NewNode("a");
  EXPECT_EQ(owner->ReplaceReference(0, a), REF_SUCCEED);
  EXPECT_EQ(owner->refs[0], a);
  EXPECT_EQ(a->NumDependents(), 1);
  EXPECT_EQ(a->GetDependent(0), owner);
  EXPECT_TRUE(owner->DependsOn(a));
  EXPECT_FALSE(a->DependsOn(owner));
  owner->DeleteThis();
  EXPECT_EQ(journal, (std::vector<std::string>{"owner deleted", "a deleted"}));
}

TEST_F(ReferenceTest, ATargetGoesWithItsLastReference) {
  Node* owner = NewNode("owner");
  Node* other = NewNode("other");
  Node* a = NewNode("a");
  Node* b = NewNode("b");
  owner->ReplaceReference(0, a);
  other->ReplaceReference(0, a);

  owner->ReplaceReference(0, b);  // a is still held by other
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(a->NumDependents(), 1);

  other->DeleteReference(0);  // a's last reference
  EXPECT_EQ(journal, std::vector<std::string>{"a deleted"});
  EXPECT_EQ(other->refs[0], nullptr);

  journal.clear();
  owner->ReplaceReference(0, nullptr, FALSE);  // kept alive on request
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(b->NumDependents(), 0);
  b->DeleteThis();
  owner->DeleteThis();
  other->DeleteThis();
}

TEST_F(ReferenceTest, ReplacingWithTheSameTargetKeepsIt) {
  Node* owner = NewNode("owner");
  Node* a = NewNode("a");
  owner->ReplaceReference(0, a);
  owner->ReplaceReference(0, a);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(a->NumDependents(), 1);
  owner->DeleteThis();
}

TEST_F(ReferenceTest, LoopsAreRefused) {
  Node* top = NewNode("top");
  Node* mid = NewNode("mid");
  Node* leaf = NewNode("leaf");
  top->ReplaceReference(0, mid);
  mid->ReplaceReference(0, leaf);
  EXPECT_EQ(leaf->ReplaceReference(0, top), REF_FAIL);
  EXPECT_EQ(leaf->refs[0], nullptr);
  EXPECT_EQ(top->ReplaceReference(1, top), REF_FAIL);
  EXPECT_EQ(top->refs[1], nullptr);
  top->DeleteThis();
  EXPECT_EQ(journal, (std::vector<std::string>{"top deleted", "mid deleted", "leaf deleted"}));
}

TEST_F(ReferenceTest, ChangeMessagesTravelUpUntilStopped) {
  Node* top = NewNode("top");
  Node* mid = NewNode("mid");
  Node* leaf = NewNode("leaf");
  top->ReplaceReference(0, mid);
  mid->ReplaceReference(0, leaf);

  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(journal, (std::vector<std::string>{"mid <- leaf 80", "top <- mid 80"}));

  journal.clear();
  mid->answer = REF_STOP;
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(journal, std::vector<std::string>{"mid <- leaf 80"});

  // Only change messages travel on.
  journal.clear();
  mid->answer = REF_SUCCEED;
  leaf->NotifyDependents(FOREVER, PART_ALL, 0x1234);
  EXPECT_EQ(journal, std::vector<std::string>{"mid <- leaf 4660"});
  top->DeleteThis();
}

TEST_F(ReferenceTest, AMakerReferringTwiceIsToldOnce) {
  Node* owner = NewNode("owner");
  Node* a = NewNode("a");
  owner->ReplaceReference(0, a);
  owner->ReplaceReference(1, a);
  EXPECT_EQ(a->NumDependents(), 1);
  a->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(journal, std::vector<std::string>{"owner <- a 80"});
  journal.clear();
  owner->DeleteReference(0);
  EXPECT_TRUE(journal.empty()) << "still referred to by slot 1";
  owner->DeleteReference(1);
  EXPECT_EQ(journal, std::vector<std::string>{"a deleted"});
  owner->DeleteThis();
}

TEST_F(ReferenceTest, ADeletedTargetIsClearedFromItsMakers) {
  Node* owner = NewNode("owner");
  Node* a = NewNode("a");
  owner->ReplaceReference(1, a);
  a->DeleteThis();
  EXPECT_EQ(owner->refs[1], nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"a deleted", "owner <- ? 32"}));
  journal.clear();
  owner->DeleteThis();
  EXPECT_EQ(journal, std::vector<std::string>{"owner deleted"});
}

TEST_F(ReferenceTest, DeleteAllRefsFromMe) {
  Node* owner = NewNode("owner", 3);
  owner->ReplaceReference(0, NewNode("a"));
  owner->ReplaceReference(2, NewNode("c"));
  owner->DeleteAllRefsFromMe();
  EXPECT_EQ(journal, (std::vector<std::string>{"a deleted", "c deleted"}));
  EXPECT_EQ(owner->refs, (std::vector<RefTargetHandle>{nullptr, nullptr, nullptr}));
  owner->DeleteThis();
}

}  // namespace
