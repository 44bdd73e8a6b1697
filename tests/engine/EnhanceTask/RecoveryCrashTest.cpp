/*
 * Kills a process in the middle of repeated saves and checks that what is on disk still loads as a
 * complete list. Each round forks a child that saves ever longer lists to one path until SIGKILL
 * ends it, then the parent loads that path. The last count read carries over to the next round, so
 * the rounds must run in order on the same folder.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "Base/SerializationBase.h"
#include "support/TempFolder.h"

namespace {

// A task list of `count` entries shaped like saved tasks; reading checks it is whole.
class GrowingList : public SerializationBase {
 public:
  int count = 0;
  bool whole = false;

  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    auto& allocator = doc.GetAllocator();
    rapidjson::Value root(rapidjson::kObjectType);
    rapidjson::Value tasks(rapidjson::kArrayType);
    for (int i = 0; i < count; ++i) {
      rapidjson::Value task(rapidjson::kObjectType);
      task.AddMember("uuid", rapidjson::Value(std::to_string(i).c_str(), allocator), allocator);
      task.AddMember("CurrentState", 4, allocator);
      task.AddMember("TempDir", rapidjson::Value(std::string(200, 'x').c_str(), allocator), allocator);
      tasks.PushBack(task, allocator);
    }
    root.AddMember("Count", count, allocator);
    root.AddMember("Tasks", tasks, allocator);
    return root;
  }
  void Unserialize(const rapidjson::Value& value) override {
    count = value["Count"].GetInt();
    // Compares against the count read just above, so a list cut short shows as a mismatch.
    whole = value["Tasks"].IsArray() && static_cast<int>(value["Tasks"].Size()) == count;
  }
};

TEST(RecoveryCrashTest, AKilledWriterLeavesOneWholeListEveryTime) {
  TempFolder folder;
  const std::string path = folder.Path() + "/Recovery.bak";
  std::mt19937 random(7);
  int lastSeen = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    // With 40 last seen, the child starts at 41; killed before that save lands, the parent must
    // still read 40.
    const int start = lastSeen + 1;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      GrowingList list;
      for (int n = start;; ++n) {
        list.count = n;
        list.SaveCrashSafe(path);
      }
      _exit(0);
    }
    // Waits 2 to just under 22 ms, so the kill lands at varying points of the saving.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child, so the writer is gone before the load.
    waitpid(child, &status, 0);
    GrowingList read;
    try {
      read.Load(path);
    } catch (const std::exception& e) {
      // Killed before its first save completed: only allowed when nothing was saved yet.
      EXPECT_EQ(lastSeen, 0) << e.what();
      continue;
    }
    EXPECT_TRUE(read.whole) << "count " << read.count;
    EXPECT_GE(read.count, lastSeen) << "a newer save never loses to an older one";
    lastSeen = read.count;
  }
  // Fails if no round ever loaded a list, which the catch above would otherwise let pass.
  EXPECT_GT(lastSeen, 0);
}

}  // namespace
