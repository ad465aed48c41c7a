// The reference graph's cost as scenes grow, measured side by side in one run:
// - one maker taking N references and then releasing them, as a scene's root does: the time
//   per reference at 100,000 against 1,000 (linear when the ratio is near 1);
// - one target that many makers take, as a map shared by a whole scene's materials: the time
//   per dependent at 20,000 against 1,000;
// - a change delivered up a ladder of shared targets (each level two makers that both refer to
//   the two below) against two separate chains with as many makers: the ratio is near 1 when
//   each maker is told once, and doubles with each level when it is told once per path.
// Each variant runs in interleaved rounds and keeps its best, so that a disturbance of a shared
// machine in one round does not decide the ratio.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "reference.h"

namespace {

class Node : public ReferenceTarget {
 public:
  explicit Node(int slots = 2) : refs(slots, nullptr) {}
  void DeleteThis() override { delete this; }
  int NumRefs() override { return static_cast<int>(refs.size()); }
  RefTargetHandle GetReference(int i) override { return refs[i]; }
  void SetReference(int i, RefTargetHandle t) override { refs[i] = t; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
    ++told;
    return REF_SUCCEED;
  }
  std::vector<RefTargetHandle> refs;
  long told = 0;
};

// Seconds per reference for a root that takes n targets, then is deleted with them.
double FillAndRelease(int n) {
  std::vector<Node*> leaves(n);
  for (Node*& leaf : leaves) leaf = new Node(0);
  double start = Seconds();
  Node* root = new Node(n);
  for (int i = 0; i < n; ++i) root->ReplaceReference(i, leaves[i]);
  root->DeleteThis();
  return (Seconds() - start) / n;
}

// Seconds per reference for n makers that take one shared target, then are deleted.
double Share(int n) {
  std::vector<Node*> makers(n);
  for (Node*& maker : makers) maker = new Node(1);
  Node* shared = new Node(0);
  double start = Seconds();
  for (Node* maker : makers) maker->ReplaceReference(0, shared);
  for (Node* maker : makers) maker->DeleteThis();
  return (Seconds() - start) / n;
}

// A bottom node under `levels` levels of two makers each, every maker of a level referring to
// both of the level below (shared), or to one (two chains), with as many makers either way.
struct Graph {
  Node* bottom;
  Node* top;
  Graph(int levels, bool shared) {
    bottom = new Node(0);
    std::vector<Node*> below{bottom};
    for (int level = 0; level < levels; ++level) {
      std::vector<Node*> here{new Node, new Node};
      for (int k = 0; k < 2; ++k) {
        here[k]->ReplaceReference(0, below[0]);
        if (shared && below.size() == 2) here[k]->ReplaceReference(1, below[1]);
        if (!shared && below.size() == 2) here[k]->ReplaceReference(0, below[k]);
      }
      below = here;
    }
    top = new Node;
    top->ReplaceReference(0, below[0]);
    top->ReplaceReference(1, below[1]);
  }
  ~Graph() { top->DeleteThis(); }
};

double Deliver(Graph& g, int times) {
  double start = Seconds();
  for (int i = 0; i < times; ++i) g.bottom->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return (Seconds() - start) / times;
}

}  // namespace

int main() {
  constexpr int kRounds = 9;
  double small = 1e9, large = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    small = std::min(small, FillAndRelease(1000));
    large = std::min(large, FillAndRelease(100000));
  }
  std::printf("fill and release, per reference: 1,000 %.1f ns, 100,000 %.1f ns, ratio %.2f\n",
              small * 1e9, large * 1e9, large / small);

  double few = 1e9, many = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    few = std::min(few, Share(1000));
    many = std::min(many, Share(20000));
  }
  std::printf("one target shared, per dependent: 1,000 %.1f ns, 20,000 %.1f ns, ratio %.2f\n",
              few * 1e9, many * 1e9, many / few);

  constexpr int kLevels = 16;
  Graph ladder(kLevels, true), chain(kLevels, false);
  double shared = 1e9, single = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    shared = std::min(shared, Deliver(ladder, 200));
    single = std::min(single, Deliver(chain, 200));
  }
  std::printf(
      "a change up %d shared levels against two chains of as many makers: %.1f us, "
      "%.1f us, ratio %.2f\n",
      kLevels, shared * 1e6, single * 1e6, shared / single);
  std::printf("makers told once per change: top %ld of %d changes\n", ladder.top->told,
              kRounds * 200);
  return 0;
}
