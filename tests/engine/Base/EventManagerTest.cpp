#include "Base/EventManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/BVException.h"

namespace {

struct NumberEvent : EventParams {
  explicit NumberEvent(int value) : value(value) {}
  int value;
};

// What the listeners saw, in call order.
struct Call {
  std::string listener;
  void* userData;
  EventParams* params;
};
std::vector<Call> g_calls;
using Names = std::vector<std::string>;

void First(void* userData, std::shared_ptr<EventParams> params) { g_calls.push_back({"First", userData, params.get()}); }
void Second(void* userData, std::shared_ptr<EventParams> params) {
  g_calls.push_back({"Second", userData, params.get()});
}
void Throwing(void*, std::shared_ptr<EventParams>) { throw BVException("listener failed", "Throwing", __FILE__, __LINE__); }

class EventManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }

  std::vector<std::string> CalledNames() {
    std::vector<std::string> names;
    for (const Call& call : g_calls) {
      names.push_back(call.listener + (call.userData == &a ? "/a" : call.userData == &b ? "/b" : "/-"));
    }
    return names;
  }
  std::vector<std::string> SendAndCollect() {
    g_calls.clear();
    manager->Send(std::make_shared<NumberEvent>(1));
    return CalledNames();
  }

  int a = 0;
  int b = 0;
  std::shared_ptr<EventManagerSender> manager = CreateEventManager<EventManagerSender>();
};

TEST_F(EventManagerTest, SendWithoutListenersDoesNothing) {
  manager->Send(std::make_shared<NumberEvent>(1));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(EventManagerTest, EveryListenerGetsTheSameObjectInRegistrationOrder) {
  manager->Add(&Second, &a, "second");
  manager->Add(&First, &b, "first");
  manager->Add(&First, nullptr, "anonymous");
  auto event = std::make_shared<NumberEvent>(7);
  manager->Send(event);
  ASSERT_EQ(CalledNames(), (Names{"Second/a", "First/b", "First/-"}));
  for (const Call& call : g_calls) EXPECT_EQ(call.params, event.get());
}

TEST_F(EventManagerTest, DuplicateRegistrationsAreCalledTwiceAndRemovedTogether) {
  manager->Add(&First, &a, "one");
  manager->Add(&Second, &a, "other");
  manager->Add(&First, &a, "two");
  EXPECT_EQ(SendAndCollect(), (Names{"First/a", "Second/a", "First/a"}));
  manager->Remove(&First, &a);
  EXPECT_EQ(SendAndCollect(), (Names{"Second/a"}));
}

TEST_F(EventManagerTest, EachRemoveFormTakesOutItsMatchesAndKeepsTheOrderOfTheRest) {
  auto fill = [&] {
    manager->Remove(&First);
    manager->Remove(&Second);
    manager->Add(&First, &a, "1");
    manager->Add(&Second, &b, "2");
    manager->Add(&Second, &a, "3");
    manager->Add(&First, &b, "4");
  };
  fill();
  manager->Remove(static_cast<void*>(&a));
  EXPECT_EQ(SendAndCollect(), (Names{"Second/b", "First/b"}));
  fill();
  manager->Remove(&Second);
  EXPECT_EQ(SendAndCollect(), (Names{"First/a", "First/b"}));
  fill();
  manager->Remove(&Second, &b);
  EXPECT_EQ(SendAndCollect(), (Names{"First/a", "Second/a", "First/b"}));
  manager->Remove(&Second, &b);  // no match is not an error
}

TEST_F(EventManagerTest, InvalidArgumentsThrowAndLeaveTheListAsItWas) {
  manager->Add(&First, &a, "kept");
  struct Case {
    const char* message;
    const char* function;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"the event name cannot be empty", "Add", [&] { manager->Add(&Second, &a, ""); }},
      {"the event function cannot be NULL", "Add", [&] { manager->Add(nullptr, &a, "x"); }},
      {"the event function cannot be NULL", "Remove", [&] { manager->Remove(nullptr, &a); }},
      {"the event function cannot be NULL", "Remove", [&] { manager->Remove(EventFunction{nullptr}); }},
      {"the event userdata cannot be NULL", "Remove", [&] { manager->Remove(static_cast<void*>(nullptr)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const BVException& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Function(), c.function);
    }
  }
  EXPECT_EQ(SendAndCollect(), (Names{"First/a"}));
}

TEST_F(EventManagerTest, AThrowingListenerStopsTheSendAndReleasesTheLock) {
  manager->Add(&First, &a, "before");
  manager->Add(&Throwing, &a, "throws");
  manager->Add(&Second, &a, "after");
  EXPECT_THROW(manager->Send(std::make_shared<NumberEvent>(1)), BVException);
  EXPECT_EQ(CalledNames(), (Names{"First/a"}));
  manager->Remove(&Throwing);  // would deadlock if the lock were still held
  EXPECT_EQ(SendAndCollect(), (Names{"First/a", "Second/a"}));
}

}  // namespace
