/*
 * Pins down the behaviour of the tree node: ownership, ordering of children, events, copying and
 * JSON. Parents hold their children through shared pointers, and a child has a link back to its
 * owner, so many tests check both sides after an operation. Order is compared as a list of titles,
 * and failures by the exact text of the exception. Nodes that append children or send events have
 * to be held by a shared_ptr, which is why nearly all of them come from MakeCell.
 */
#include "ResourceTree/Cell.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "Base/ValueJson.h"
#include "TreeTestKinds.h"

namespace {

std::vector<std::string> Titles(const Cell& node) {
  std::vector<std::string> titles;
  for (const auto& child : node.GetChildren()) titles.push_back(child->GetTitle());
  return titles;
}

using Titles_t = std::vector<std::string>;

// Other exception types pass through and fail the test. The fallback text makes a missing throw
// show up as an ordinary mismatch of messages.
template <typename F>
std::string ThrownMessage(F f) {
  try {
    f();
  } catch (const CellException& e) {
    return e.Message();
  }
  return "<nothing thrown>";
}

// A parent with children titled a, b, c.
struct Abc {
  std::shared_ptr<TestCell> parent = MakeCell("P");
  std::shared_ptr<TestCell> a = MakeCell("a"), b = MakeCell("b"), c = MakeCell("c");
  // Appending is done in the body, when all four nodes exist and the parent is already held by a
  // shared_ptr, as Append requires.
  Abc() {
    parent->Append(a);
    parent->Append(b);
    parent->Append(c);
  }
};

}  // namespace

TEST(Cell, ConstructionKeepsOrMakesTheIdentifier) {
  TestCell given("id-1");
  TestCell fresh;
  EXPECT_EQ(given.GetUUID(), "id-1");
  // The textual form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(fresh.GetUUID().size(), 36u);
  EXPECT_NE(fresh.GetUUID(), TestCell().GetUUID());
  EXPECT_EQ(fresh.GetTitle(), "");
  EXPECT_TRUE(fresh.IsVisible());
  EXPECT_EQ(fresh.GetOwner(), nullptr);
  EXPECT_EQ(fresh.IndexInOwner(), Cell::kNoPosition);
}

TEST(Cell, CopyTakesTitleAndClonesChildrenWithFreshIdentifiersAndNoOwner) {
  Abc tree;
  tree.b->Append(MakeCell("b1"));
  // Hidden without an event, so that the copy below can show that visibility starts afresh and is
  // not taken over.
  tree.parent->SetVisible(false, false);
  // The copy lives on the stack and no shared_ptr holds it, so there is no shared handle its
  // clones could refer to as their owner.
  TestCell copy(*tree.parent);
  EXPECT_EQ(copy.GetTitle(), "P");
  EXPECT_NE(copy.GetUUID(), tree.parent->GetUUID());
  EXPECT_TRUE(copy.IsVisible());
  EXPECT_EQ(copy.GetOwner(), nullptr);
  ASSERT_EQ(Titles(copy), (Titles_t{"a", "b", "c"}));
  for (uint64_t i = 0; i < 3; ++i) {
    auto child = copy.GetChild(i);
    EXPECT_NE(child, tree.parent->GetChild(i));
    EXPECT_NE(child->GetUUID(), tree.parent->GetChild(i)->GetUUID());
    EXPECT_EQ(child->GetOwner(), nullptr);
    // The position is found by way of the owner link, so a clone without one reports no position
    // although it does sit in the copy's list.
    EXPECT_EQ(child->IndexInOwner(), Cell::kNoPosition);
  }
  // Cloning goes down through all levels shown here: the grandchild b1 comes along too.
  EXPECT_EQ(Titles(*copy.GetChild(1)), (Titles_t{"b1"}));
  EXPECT_EQ(tree.a->GetOwner(), tree.parent);  // the original is untouched
}

TEST(Cell, AppendRefusesDuplicatesAndMovesAChildFromAnotherParent) {
  Abc tree;
  EXPECT_EQ(ThrownMessage([&] { tree.parent->Append(tree.b); }), "b has been added");
  EXPECT_EQ(Titles(*tree.parent), (Titles_t{"a", "b", "c"}));
  EXPECT_EQ(ThrownMessage([&] { tree.parent->Append(nullptr); }), "invalid object");

  auto other = MakeCell("Q");
  // Appending to a second parent takes the child out of the first, so a node is not listed under
  // both.
  other->Append(tree.a);
  EXPECT_EQ(Titles(*tree.parent), (Titles_t{"b", "c"}));
  EXPECT_EQ(tree.a->GetOwner(), other);
  EXPECT_EQ(tree.a->IndexInOwner(), 0u);
}

TEST(Cell, ChangeOwnerToThePresentOwnerMovesTheNode) {
  Abc tree;
  // With c taken out and put in at 0, a, b, c becomes c, a, b. The present owner is no duplicate
  // error here, unlike with Append.
  tree.c->ChangeOwner(tree.parent, 0);
  EXPECT_EQ(Titles(*tree.parent), (Titles_t{"c", "a", "b"}));
  // kNoPosition as the target means the end of the list.
  tree.c->ChangeOwner(tree.parent, Cell::kNoPosition);
  EXPECT_EQ(Titles(*tree.parent), (Titles_t{"a", "b", "c"}));
  EXPECT_EQ(ThrownMessage([&] { tree.c->ChangeOwner(nullptr, 0); }), "owner cannot be null");
}

TEST(Cell, InsertPlacesBeforeThePositionOrAppendsAndReportsWhere) {
  Abc tree;
  // The position is read and written back. 7 lies past the three children, so the node is appended
  // and 3 is reported.
  uint64_t position = 7;
  auto d = MakeCell("d");
  tree.parent->Insert(d, position);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(d->GetOwner(), tree.parent);
  position = 0;
  auto e = MakeCell("e");
  tree.parent->Insert(e, position);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(Titles(*tree.parent), (Titles_t{"e", "a", "b", "c", "d"}));
  EXPECT_EQ(ThrownMessage([&] { tree.parent->Insert(e, position); }), "e has been added");
}

TEST(Cell, RemoveClearsTheOwnerLinkAndOnlyWarnsForAStranger) {
  Abc tree;
  tree.parent->Remove(tree.b);
  EXPECT_EQ(tree.b->GetOwner(), nullptr);
  EXPECT_EQ(Titles(*tree.parent), (Titles_t{"a", "c"}));
  // b has already left, so it now counts as a stranger and the list stays as it is.
  EXPECT_NO_THROW(tree.parent->Remove(tree.b));
  EXPECT_EQ(tree.parent->Count(), 2u);
  EXPECT_EQ(ThrownMessage([&] { tree.parent->Remove(nullptr); }), "invalid object");
}

TEST(Cell, ClearKeepsTheFormerChildrensOwnerLinks) {
  Abc tree;
  tree.parent->Clear();
  EXPECT_EQ(tree.parent->Count(), 0u);
  // After Clear an owner link is no proof of membership: the owner is still set, but the search in
  // its list finds nothing.
  EXPECT_EQ(tree.a->GetOwner(), tree.parent);
  EXPECT_EQ(tree.a->IndexInOwner(), Cell::kNoPosition);
}

TEST(Cell, ReorderingOperationsFollowTheirTable) {
  struct Case {
    const char* name;
    std::function<void(Abc&)> operation;
    Titles_t expected;
  };
  // Every row starts from a fresh a, b, c. An adjusted index counts positions in the result: a is
  // taken out, leaving b, c, and put in at 1 gives b, a, c. An index past the end, such as 99,
  // means last. Moves beyond either end and moves of strangers change nothing.
  const Case cases[] = {
      {"front", [](Abc& t) { t.parent->MoveToFront(t.c); }, {"c", "a", "b"}},
      {"back", [](Abc& t) { t.parent->MoveToBack(t.a); }, {"b", "c", "a"}},
      {"up", [](Abc& t) { t.parent->MoveUp(t.c); }, {"a", "c", "b"}},
      {"up first", [](Abc& t) { t.parent->MoveUp(t.a); }, {"a", "b", "c"}},
      {"down", [](Abc& t) { t.parent->MoveDown(t.a); }, {"b", "a", "c"}},
      {"down last", [](Abc& t) { t.parent->MoveDown(t.c); }, {"a", "b", "c"}},
      {"up stranger", [](Abc& t) { t.parent->MoveUp(MakeCell("x")); }, {"a", "b", "c"}},
      {"adjust to 1", [](Abc& t) { t.parent->AdjustOrder(t.a, 1); }, {"b", "a", "c"}},
      {"adjust to same", [](Abc& t) { t.parent->AdjustOrder(t.b, 1); }, {"a", "b", "c"}},
      {"adjust past end", [](Abc& t) { t.parent->AdjustOrder(t.a, 99); }, {"b", "c", "a"}},
      {"swap", [](Abc& t) { t.parent->Swap(t.a, t.c); }, {"c", "b", "a"}},
      {"exchange same", [](Abc& t) { t.parent->Exchange(1, 1); }, {"a", "b", "c"}},
      {"sort descending",
       [](Abc& t) {
         t.parent->Sort([](std::shared_ptr<Cell> x, std::shared_ptr<Cell> y) { return x->GetTitle() > y->GetTitle(); });
       },
       {"c", "b", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Abc tree;
    c.operation(tree);
    EXPECT_EQ(Titles(*tree.parent), c.expected);
  }
}

TEST(Cell, ReorderingFailuresNameTheirCause) {
  Abc tree;
  auto empty = MakeCell("E");
  auto stranger = MakeCell("x");
  // A parent without children fails outright, whereas moving a stranger up in a filled parent is
  // quietly ignored.
  EXPECT_EQ(ThrownMessage([&] { empty->MoveToBack(tree.a); }), "unable to complete operation");
  EXPECT_EQ(ThrownMessage([&] { tree.parent->AdjustOrder(stranger, 0); }), "x does not exist in P");
  EXPECT_EQ(ThrownMessage([&] { tree.parent->AdjustOrder(nullptr, 0); }), "invalid object");
  // The message shows index and child count. With no children even index 0 is out of range, and
  // equal indices do not excuse it.
  EXPECT_EQ(ThrownMessage([&] { empty->Exchange(0, 0); }), "invalid index1 0/0");
  // Swap works through positions, and a node that is not a child appears as -1 of 3.
  EXPECT_EQ(ThrownMessage([&] { tree.parent->Swap(stranger, tree.a); }), "invalid index1 -1/3");
  EXPECT_EQ(ThrownMessage([&] { tree.parent->Swap(tree.a, stranger); }), "invalid index2 -1/3");
  EXPECT_EQ(ThrownMessage([&] { tree.parent->Find(nullptr); }), "invalid object");
  EXPECT_EQ(Titles(*tree.parent), (Titles_t{"a", "b", "c"}));
}

TEST(Cell, TitleEventsGoOutOnEveryNotifiedSetVisibilityEventsOnlyOnChange) {
  auto node = MakeCell("n");
  EventLog titles, visibility;
  titles.Listen(node->GetTitleEventManager());
  visibility.Listen(node->GetVisibleEventManager());
  node->SetTitle("n", true);
  node->SetTitle("m", false);
  node->SetTitle("m", true);
  // Setting the unchanged title "n" still sends an event, the silent change to "m" sends none, and
  // repeating "m" with notification sends the second.
  ASSERT_EQ(titles.events.size(), 2u);
  auto params = std::dynamic_pointer_cast<CellEventParams>(titles.events[0]);
  ASSERT_TRUE(params);
  EXPECT_EQ(params->node, node);
  EXPECT_EQ(params->child, nullptr);

  node->SetVisible(true, true);  // unchanged
  node->SetVisible(false, false);
  node->SetVisible(true, true);
  // The node starts visible, so the first call changes nothing. The second hides it silently, and
  // the third is both a change and notified.
  ASSERT_EQ(visibility.events.size(), 1u);
  auto visible = std::dynamic_pointer_cast<VisibleEventParams>(visibility.events[0]);
  ASSERT_TRUE(visible);
  EXPECT_TRUE(visible->visible);
  EXPECT_EQ(visible->node, node);
}

TEST(Cell, OperationsThatHandOutTheNodeNeedASharedOwner) {
  // A stack object has no shared_ptr behind it, so asking it for one throws std::bad_weak_ptr.
  TestCell loose;
  EXPECT_THROW(loose.SetTitle("t", true), std::bad_weak_ptr);
  EXPECT_EQ(loose.GetTitle(), "t");  // stored before the event
  EXPECT_THROW(loose.Append(MakeCell("c")), std::bad_weak_ptr);
  // Unlike the title, which is stored first, the child is not kept when the throw comes.
  EXPECT_EQ(loose.Count(), 0u);
}

TEST(Cell, SerializeWritesTypeTitleUuidAndCellsInOrder) {
  auto leaf = std::make_shared<TestCell>("leaf-id");
  leaf->SetTitle("leaf", false);
  rapidjson::Document doc;
  // A node without children writes no "cells" field at all, rather than an empty array.
  EXPECT_EQ(CompactJsonText(leaf->Serialize(doc)), R"({"type":"TestCell","title":"leaf","uuid":"leaf-id"})");

  auto root = std::make_shared<TestCell>("root-id");
  root->SetTitle("root", false);
  root->Append(leaf);
  EXPECT_EQ(CompactJsonText(root->Serialize(doc)),
            R"({"type":"TestCell","title":"root","uuid":"root-id","cells":[)"
            R"({"type":"TestCell","title":"leaf","uuid":"leaf-id"}]})");
}

TEST(Cell, UnserializeRoundTripsAndAppendsAfterPresentChildren) {
  Abc tree;
  tree.b->Append(MakeCell("b1"));
  rapidjson::Document doc;
  rapidjson::Value saved = tree.parent->Serialize(doc);

  auto restored = MakeCell("old");
  restored->Append(MakeCell("x"));
  restored->Append(MakeCell("y"));
  // Title and uuid are overwritten while x and y stay, so the saved b, second in its list, lands
  // at index 3.
  restored->Unserialize(saved);
  EXPECT_EQ(restored->GetTitle(), "P");
  EXPECT_EQ(restored->GetUUID(), tree.parent->GetUUID());
  EXPECT_EQ(Titles(*restored), (Titles_t{"x", "y", "a", "b", "c"}));
  EXPECT_EQ(restored->GetChild(3)->GetUUID(), tree.b->GetUUID());
  EXPECT_EQ(restored->GetChild(3)->GetOwner(), restored);
  EXPECT_EQ(Titles(*restored->GetChild(3)), (Titles_t{"b1"}));

  // An empty array is accepted as well as a missing field.
  doc.Parse(R"({"title":"t","uuid":"u","cells":[]})");
  auto empty = MakeCell("");
  empty->Unserialize(doc);
  EXPECT_EQ(empty->Count(), 0u);
}

TEST(Cell, UnserializeFailuresKeepWhatWasReadBefore) {
  struct Case {
    const char* name;
    const char* json;
    std::string message;
    const char* title;  // after the failure
    uint64_t children;
  };
  // The first entry is valid and the second is not, which shows that children read before the
  // failure remain.
  const std::string unknown = R"({"title":"t","uuid":"u","cells":[{"type":"TestCell","title":"k","uuid":"k"},{"type":"Nope","title":"z","uuid":"z"}]})";
  // Fields are read in the order title, uuid, cells, and nothing is rolled back. A missing title
  // therefore leaves "old", while a missing uuid already leaves the new "t". The last two messages
  // quote the JSON, limited to 128 characters; both texts are shorter and appear whole.
  const Case cases[] = {
      {"no title", R"({"uuid":"u"})", "the title field was not found", "old", 0},
      {"no uuid", R"({"title":"t"})", "the UUID field was not found", "t", 0},
      {"entry without type", R"({"title":"t","uuid":"u","cells":[{"title":"a"}]})",
       std::string("The Type field was not found \n") + R"({"title":"t","uuid":"u","cells":[{"title":"a"}]})" + "\n...\n",
       "t", 0},
      {"unknown type", unknown.c_str(), "\"Nope\" unknown data type \n" + unknown.substr(0, 128) + "\n...\n", "t", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rapidjson::Document doc;
    doc.Parse(c.json);
    auto node = MakeCell("old");
    EXPECT_EQ(ThrownMessage([&] { node->Unserialize(doc); }), c.message);
    EXPECT_EQ(node->GetTitle(), c.title);
    EXPECT_EQ(node->Count(), c.children);
  }
}

TEST(Cell, EventParameterMakersFillTheirFields) {
  auto node = MakeCell("n");
  auto child = MakeCell("c");
  auto params = MakeSubCellEventParams(5, node, child);
  EXPECT_EQ(params->kind, 5);
  EXPECT_EQ(params->node, node);
  EXPECT_EQ(params->child, child);
  // Both positions start at -1, meaning not set; the maker takes only kind, node and child.
  EXPECT_EQ(params->firstPosition, -1);
  EXPECT_EQ(params->secondPosition, -1);
  EXPECT_EQ(MakeCellEventParams(node, child)->child, child);
  EXPECT_EQ(CellToOtherPtr<TestCell>(std::shared_ptr<Cell>(node)), node);
  // A cast to a kind the node does not have gives null instead of throwing.
  EXPECT_EQ(CellToOtherPtr<ResourceFolder>(std::shared_ptr<Cell>(node)), nullptr);
}
