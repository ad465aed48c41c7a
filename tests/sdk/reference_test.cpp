// The reference graph: making, replacing and deleting references, dependents,
// change messages travelling up the graph, and who deletes whom.
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "sdk_testing.h"

namespace {

// A node of a test graph with a fixed number of reference slots. It logs the
// messages it receives and its own deletion into a shared journal.
class Node : public ReferenceTarget {
 public:
  Node(std::string name, std::vector<std::string>* journal, int slots = 2)
      : name(std::move(name)), journal(journal), refs(slots, nullptr) {}
  ~Node() override {
    journal->push_back(name + " deleted");
    if (onDestroy) onDestroy();
  }

  int NumRefs() override { return static_cast<int>(refs.size()); }
  RefTargetHandle GetReference(int i) override { return Has(i) ? refs[i] : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (Has(i))
      refs[i] = t;
    else
      journal->push_back(name + " asked to set slot " + std::to_string(i));
  }
  RefResult NotifyRefChanged(Interval, RefTargetHandle from, PartID&, RefMessage msg) override {
    // A target being deleted is only half there: its pointer may be compared, not used.
    std::string sender = msg == REFMSG_TARGET_DELETED ? "?" : static_cast<Node*>(from)->name;
    journal->push_back(name + " <- " + sender + " " + std::to_string(msg));
    RefResult result = answer;  // onMessage may destroy this node
    if (onMessage) onMessage(msg);
    return result;
  }

  std::string name;
  std::vector<std::string>* journal;
  std::vector<RefTargetHandle> refs;
  RefResult answer = REF_SUCCEED;
  std::function<void(RefMessage)> onMessage;  // what the node does when it is told
  std::function<void()> onDestroy;            // what it does as it goes

 private:
  bool Has(int i) const { return i >= 0 && i < static_cast<int>(refs.size()); }
};

class ReferenceTest : public ::testing::Test {
 protected:
  Node* NewNode(const char* name, int slots = 2) { return new Node(name, &journal, slots); }

  // t's dependents are a, then b; a also holds b, as b's only reference.
  struct Nodes {
    Node *t, *a, *b;
  };
  Nodes TwoMakersOfT() {
    Nodes n{NewNode("t"), NewNode("a"), NewNode("b")};
    n.a->ReplaceReference(0, n.t);
    n.a->ReplaceReference(1, n.b);
    n.b->ReplaceReference(0, n.t);
    return n;
  }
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

TEST_F(ReferenceTest, ADependentDestroyedWhileAChangeIsDeliveredIsNotCalled) {
  auto [t, a, b] = TwoMakersOfT();
  a->onMessage = [a](RefMessage) { a->DeleteReference(1); };

  EXPECT_EQ(t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE), REF_SUCCEED);
  EXPECT_EQ(journal, (std::vector<std::string>{"a <- t 80", "b deleted"}));
  EXPECT_EQ(t->NumDependents(), 1);
  a->onMessage = nullptr;
  a->DeleteThis();
}

// The sender itself goes while it is still telling its dependents.
TEST_F(ReferenceTest, ATargetDestroyedByItsOwnChangeStopsTellingIt) {
  Node* t = NewNode("t");
  Node* a = NewNode("a");
  Node* c = NewNode("c");
  a->ReplaceReference(0, t);
  c->ReplaceReference(0, t);
  a->onMessage = [a, c](RefMessage) {
    c->DeleteReference(0);
    a->DeleteReference(0);  // t's last reference
  };

  t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(journal, (std::vector<std::string>{"a <- t 80", "t deleted"}));
  a->onMessage = nullptr;
  a->DeleteThis();
  c->DeleteThis();
}

// m, between t below and top above, goes while t's change is being told to it: its maker drops
// it then. The change must not travel on from m, which is gone, and top learns only that m went.
TEST_F(ReferenceTest, AMakerDestroyedByItsOwnChangeNotificationWhileItHasDependents) {
  Node* t = NewNode("t");
  Node* m = NewNode("m");
  Node* top = NewNode("top");
  Node* keeper = NewNode("keeper");
  m->ReplaceReference(0, t);
  keeper->ReplaceReference(0, t);  // t outlives m
  top->ReplaceReference(0, m);
  Node* other = NewNode("other");
  other->ReplaceReference(0, m);  // m has two dependents when it goes
  m->onMessage = [m](RefMessage msg) {
    if (msg == REFMSG_CHANGE) m->DeleteThis();
  };

  EXPECT_EQ(t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE), REF_SUCCEED);
  EXPECT_EQ(journal, (std::vector<std::string>{"m <- t 80", "m deleted", "top <- ? 32",
                                               "other <- ? 32", "keeper <- t 80"}))
      << "a change travelled on from m after it was destroyed";
  EXPECT_EQ(top->refs[0], nullptr);
  EXPECT_EQ(other->refs[0], nullptr);
  EXPECT_EQ(t->NumDependents(), 1) << "t still lists m";
  top->DeleteThis();
  other->DeleteThis();
  keeper->DeleteThis();  // and t with it
}

// t is destroyed while a and b hold it; a, told first, drops b, its last reference.
TEST_F(ReferenceTest, ADeletedTargetSkipsTheMakersDestroyedWhileItTellsThem) {
  auto [t, a, b] = TwoMakersOfT();
  a->onMessage = [a](RefMessage msg) {
    if (msg == REFMSG_TARGET_DELETED) a->DeleteReference(1);
  };

  t->DeleteThis();
  EXPECT_EQ(journal, (std::vector<std::string>{"t deleted", "a <- ? 32", "b deleted"}))
      << "b was told after its destruction, or t was deleted twice";
  EXPECT_EQ(a->refs, (std::vector<RefTargetHandle>{nullptr, nullptr}));
  a->onMessage = nullptr;
  a->DeleteThis();
}

// m holds t1 and t2; t1, going with m's release of it, destroys t2 outright.
TEST_F(ReferenceTest, AMakerBeingDestroyedSkipsTheTargetsDestroyedOnTheWay) {
  Node* m = NewNode("m");
  Node* t1 = NewNode("t1");
  Node* t2 = NewNode("t2");
  m->ReplaceReference(0, t1);
  m->ReplaceReference(1, t2);
  t1->onDestroy = [t2] { t2->DeleteThis(); };

  m->DeleteThis();
  EXPECT_EQ(journal, (std::vector<std::string>{"m deleted", "t1 deleted", "t2 deleted"}))
      << "t2 was released after its destruction, or deleted twice";
}

TEST_F(ReferenceTest, ADiamondTellsTheTopOnce) {
  Node* top = NewNode("top");
  Node* l = NewNode("l");
  Node* r = NewNode("r");
  Node* leaf = NewNode("leaf");
  top->ReplaceReference(0, l);
  top->ReplaceReference(1, r);
  l->ReplaceReference(0, leaf);
  r->ReplaceReference(0, leaf);

  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(journal, (std::vector<std::string>{"l <- leaf 80", "top <- l 80", "r <- leaf 80"}));

  // A path that stops does not keep the change from the top along another.
  journal.clear();
  l->answer = REF_STOP;
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(journal, (std::vector<std::string>{"l <- leaf 80", "r <- leaf 80", "top <- r 80"}));

  // A second notification is a new one.
  journal.clear();
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(journal.size(), 3u);
  top->DeleteThis();
}

// Twelve diamonds stacked: once per path would tell the top 4096 times.
TEST_F(ReferenceTest, StackedSharingStillTellsEachMakerOnce) {
  Node* leaf = NewNode("leaf");
  Node* below = leaf;
  std::vector<Node*> all{leaf};
  for (int level = 0; level < 12; ++level) {
    Node* l = NewNode("l");
    Node* r = NewNode("r");
    Node* join = NewNode(level == 11 ? "top" : "join");
    l->ReplaceReference(0, below);
    r->ReplaceReference(0, below);
    join->ReplaceReference(0, l);
    join->ReplaceReference(1, r);
    all.insert(all.end(), {l, r, join});
    below = join;
  }
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                          [](const std::string& line) { return line.rfind("top <- ", 0) == 0; }),
            1);
  EXPECT_EQ(journal.size(), all.size() - 1) << "every node above the leaf, once";
  journal.clear();
  below->DeleteThis();
  EXPECT_EQ(journal.size(), all.size()) << "the top takes the whole graph with it";
}

TEST_F(ReferenceTest, ASlotOutsideTheMakerIsRefused) {
  Node* owner = NewNode("owner");
  Node* a = NewNode("a");
  for (int which : {2, 7, -1, INT_MAX, INT_MIN}) {
    EXPECT_EQ(owner->ReplaceReference(which, a), REF_FAIL) << "slot " << which;
    EXPECT_EQ(a->NumDependents(), 0) << "slot " << which;
    EXPECT_FALSE(owner->DependsOn(a)) << "slot " << which;
    EXPECT_EQ(owner->DeleteReference(which), REF_FAIL) << "slot " << which;
  }
  EXPECT_TRUE(journal.empty()) << journal.front();
  EXPECT_EQ(owner->ReplaceReference(1, a), REF_SUCCEED);
  owner->DeleteThis();
}

// Enough makers that the target indexes them; some refer twice, some leave.
TEST_F(ReferenceTest, ATargetOfManyMakersKeepsThemOnceEachInTheOrderTheyCame) {
  Node* t = NewNode("t");
  std::vector<Node*> makers;
  for (int k = 0; k < 30; ++k) {
    makers.push_back(NewNode(("m" + std::to_string(k)).c_str()));
    makers.back()->ReplaceReference(0, t);
    if (k % 4 == 0) makers.back()->ReplaceReference(1, t);
  }
  std::vector<ReferenceMaker*> staying;
  for (int k = 0; k < 30; ++k) {
    if (k % 3 == 0) {
      makers[k]->DeleteReference(0);  // those that refer twice stay, by their second reference
      if (k % 4 != 0) continue;
    }
    staying.push_back(makers[k]);
  }

  ASSERT_EQ(t->NumDependents(), static_cast<int>(staying.size()));
  for (int i = 0; i < t->NumDependents(); ++i) EXPECT_EQ(t->GetDependent(i), staying[i]) << i;
  EXPECT_EQ(t->GetDependent(t->NumDependents()), nullptr);
  t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  ASSERT_EQ(journal.size(), staying.size());
  for (size_t i = 0; i < staying.size(); ++i)
    EXPECT_EQ(journal[i], static_cast<Node*>(staying[i])->name + " <- t 80");

  // One more maker, without the memory for it: nothing changes until it has it all.
  Node* late = NewNode("late");
  for (int after = 0;; ++after) {
    ASSERT_LT(after, 100);
    FailReferenceAllocation(after);
    RefResult r = late->ReplaceReference(0, t);
    FailReferenceAllocation(-1);
    if (r == REF_SUCCEED) break;
    EXPECT_EQ(t->NumDependents(), static_cast<int>(staying.size())) << "failure " << after;
  }
  EXPECT_EQ(t->GetDependent(t->NumDependents() - 1), late);

  journal.clear();
  for (Node* maker : makers) maker->DeleteThis();
  late->DeleteThis();
  EXPECT_EQ(journal.back(), "t deleted") << "with its last maker";
}

// Sweeps a failing allocation over every one that the call makes: each failure is REF_FAIL
// and leaves the graph as it was, until the call has all the memory it needs.
TEST_F(ReferenceTest, AReferenceWithoutMemoryChangesNothing) {
  Node* top = NewNode("top");
  Node* mid = NewNode("mid");
  top->ReplaceReference(0, mid);
  mid->ReplaceReference(0, NewNode("leaf"));
  Node* x = NewNode("x");
  Node* y = NewNode("y");
  x->ReplaceReference(1, y);

  int failures = 0;
  for (int after = 0; after < 100; ++after) {
    FailReferenceAllocation(after);
    RefResult r = x->ReplaceReference(0, top);
    FailReferenceAllocation(-1);
    if (r == REF_SUCCEED) break;
    ++failures;
    EXPECT_EQ(x->refs, (std::vector<RefTargetHandle>{nullptr, y})) << "failure " << after;
    EXPECT_EQ(top->NumDependents(), 0) << "failure " << after;
    EXPECT_FALSE(x->DependsOn(top)) << "failure " << after;
  }
  EXPECT_GE(failures, 3) << "the loop check, the record and the dependents all allocate";
  EXPECT_EQ(x->refs, (std::vector<RefTargetHandle>{top, y}));
  EXPECT_EQ(top->GetDependent(0), x);

  // Delivery and the loop check need memory too: without it they say so.
  FailReferenceAllocation(0);
  EXPECT_EQ(mid->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE), REF_FAIL);
  FailReferenceAllocation(0);
  EXPECT_TRUE(top->DependsOn(x)) << "a walk that could not be made must not vouch for no loop";
  FailReferenceAllocation(-1);
  EXPECT_FALSE(top->DependsOn(x));
  EXPECT_TRUE(journal.empty()) << journal.front();
  x->DeleteThis();
}

}  // namespace
