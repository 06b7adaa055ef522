// The object lists: walk order, appending and removing while walking, and how
// long removed objects live.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "world/object_list.h"

namespace {

// Names itself in a shared log when updated and when destroyed; its update
// runs an optional action.
class Probe : public TObject {
 public:
  Probe(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  ~Probe() override { log.push_back("~" + name); }
  void Update() override {
    log.push_back(name);
    if (action) action(this);
  }
  std::string name;
  std::vector<std::string>& log;
  std::function<void(Probe*)> action;
};

class ObjectList : public ::testing::Test {
 protected:
  Probe* Add(const std::string& name) { return list.Append(std::make_unique<Probe>(name, log)); }
  void UpdateAll() { list.Walk([](TObject* o) { o->Update(); }); }

  std::vector<std::string> log;
  TList list;
};

TEST_F(ObjectList, WalksFrontToBackAndCounts) {
  Add("a");
  Add("b");
  Add("c");
  EXPECT_EQ(list.Count(), 3);
  UpdateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(static_cast<Probe*>(list.First())->name, "a");
}

TEST_F(ObjectList, AnObjectAppendedDuringAWalkIsVisitedLaterInTheSameWalk) {
  Add("a")->action = [&](Probe*) { Add("a2")->action = [&](Probe*) { Add("a3"); }; };
  Add("b");
  UpdateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a2", "a3"}));
  EXPECT_EQ(list.Count(), 4);
}

TEST_F(ObjectList, AnObjectRemovingItselfAndAppendingAfterwardsStaysUsableUntilReleased) {
  // As a rock that breaks: removes itself, then goes on to append its pieces,
  // even as the last object of the list.
  Add("a");
  Add("rock")->action = [&](Probe* self) {
    self->RemoveFromList();
    EXPECT_EQ(self->List(), nullptr);
    Add(self->name + "-piece");  // this still reads the removed object
  };
  UpdateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "rock", "rock-piece"}));
  EXPECT_EQ(list.Count(), 2);
  list.ReleaseRemoved();
  EXPECT_EQ(log.back(), "~rock");
}

TEST_F(ObjectList, AnObjectRemovedDuringAWalkIsNeverVisitedAgainButStaysAlive) {
  Probe* c = nullptr;
  Probe* a = Add("a");
  Add("b")->action = [&](Probe*) {
    list.Remove(c);  // not yet visited: skipped
    list.Remove(a);  // already visited
  };
  c = Add("c");
  Add("d");
  UpdateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(c->name, "c") << "alive after the walk";
  UpdateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d", "b", "d"}));
  list.ReleaseRemoved();
  EXPECT_EQ(log.size(), 7u);
  EXPECT_EQ(log[5], "~c");  // in the order they were removed
  EXPECT_EQ(log[6], "~a");
}

TEST_F(ObjectList, RemovedObjectsOutliveANestedWalkAndAreOnlyReleasedBetweenWalks) {
  Probe* a = Add("a");
  Add("b");
  a->action = [&](Probe* self) {
    list.Walk([&](TObject* o) {
      if (o != self) list.Remove(o);  // b, from an inner walk
    });
    list.ReleaseRemoved();  // a walk is running: nothing goes yet
    EXPECT_EQ(log.back(), "a");
  };
  UpdateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_EQ(list.Count(), 1);
  list.ReleaseRemoved();
  EXPECT_EQ(log.back(), "~b");
}

TEST_F(ObjectList, ClearingDuringAWalkStopsItButKeepsLaterAppends) {
  Add("a")->action = [&](Probe*) {
    list.Clear();
    Add("new");
  };
  Add("b");
  UpdateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "new"}));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.IsEmpty());
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.First(), nullptr);
}

TEST_F(ObjectList, RemovingWhatIsNotInTheListDoesNothing) {
  Probe* a = Add("a");
  TList other;
  other.Remove(a);
  list.Remove(nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(a->List(), &list);
  list.Remove(a);
  list.Remove(a);  // twice
  EXPECT_EQ(list.Count(), 0);
  list.ReleaseRemoved();
  EXPECT_EQ(log, (std::vector<std::string>{"~a"}));
}

TEST_F(ObjectList, DestroyingTheListDestroysEverything) {
  {
    TList scoped;
    scoped.Append(std::make_unique<Probe>("x", log));
    TObject* y = scoped.Append(std::make_unique<Probe>("y", log));
    scoped.Remove(y);
  }
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
