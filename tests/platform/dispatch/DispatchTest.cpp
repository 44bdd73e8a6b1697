/*
 * Exercises a queue that runs jobs on its own named thread and a main-thread queue that runs them
 * when pumped. The tests record what ran in captured variables and check order, counts, the
 * handling of exceptions, and how waiting, time budgets and destruction affect queued work.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>

#include "dispatch/Dispatch.h"

TEST(DispatchQueue, RunsJobsInOrderOnOneNamedThread) {
  std::vector<int> order;
  std::string name;
  {
    // The queue lives in an inner scope so that its destructor finishes the jobs before order,
    // which they write to, is read or destroyed.
    DispatchQueue queue("ZTNetworkQueueLongName");
    for (int i = 0; i < 50; ++i) queue.Async([&order, i] { order.push_back(i); });
    queue.Async([] { throw std::runtime_error("a failing job does not stop the queue"); });
    // Sync returns after the job has run, so name is set here without a lock, and the job also
    // shows that the thread survived the exception before it.
    queue.Sync([&] {
      char buffer[32] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
      name = buffer;
    });
    queue.Async([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    // The sleeping job makes it likely that work is still running here, so WaitIdle has to wait
    // for running jobs as well as queued ones.
    queue.WaitIdle();
    EXPECT_EQ(queue.Pending(), 0u);
    queue.Async([&order] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      order.push_back(99);
    });
  }  // destruction runs what is queued
  ASSERT_EQ(order.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(order.back(), 99);
  EXPECT_EQ(name, "ZTNetworkQueueL");  // the kernel keeps 15 bytes
}

TEST(MainQueue, RunsPostedJobsOnlyWhenPumped) {
  MainQueue main;
  std::atomic<int> ran{0};
  std::thread other([&] {
    EXPECT_FALSE(main.IsMainThread());
    // Off the main thread this only queues the job, so ran is still 0 after the join.
    main.RunOrAsync([&] { ran += 1; });
  });
  other.join();
  EXPECT_EQ(ran, 0);
  main.RunOrAsync([&] { ran += 10; });  // on the main thread: at once
  EXPECT_EQ(ran, 10);
  // Only the other thread's job was queued; the one adding 10 ran at once and is not counted.
  EXPECT_EQ(main.Pump(), 1u);
  EXPECT_EQ(ran, 11);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    main.Async([&] { ran += 100; });
  });
  // The awaited total is 11 from before plus 100 from the late job, which arrives while the pump
  // is already waiting.
  EXPECT_TRUE(main.PumpUntil([&] { return ran == 111; }, std::chrono::seconds(5)));
  later.join();
  EXPECT_FALSE(main.PumpUntil([] { return false; }, std::chrono::milliseconds(20)));
}

TEST(MainQueue, AThrowingJobIsReportedOnceAndTheRestOfTheQueueRuns) {
  MainQueue main;
  std::vector<std::string> failures;
  main.SetFailureHandler([&](const std::string& what) { failures.push_back(what); });
  int ran = 0;
  main.Async([] { throw std::runtime_error("ImageAI is not inited"); });
  main.Async([&] { ran += 1; });
  // An int is no std::exception and has no message, so the handler gets a fixed text. Jobs that
  // throw still count towards Pump's result of 3.
  main.Async([] { throw 42; });
  EXPECT_EQ(main.Pump(), 3u);
  EXPECT_EQ(ran, 1);
  // A job run at once on the main thread is covered too.
  main.RunOrAsync([] { throw std::logic_error("at once"); });
  EXPECT_EQ(failures, (std::vector<std::string>{"ImageAI is not inited", "unknown exception", "at once"}));
}

TEST(MainQueue, APumpWithABudgetStopsBetweenJobsAndTheRestFollowInOrder) {
  MainQueue main;
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) {
    main.Async([&order, &main, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      order.push_back(i);
      // A job queued by a job goes behind everything queued before it.
      if (i == 0) main.Async([&order] { order.push_back(100); });
    });
  }
  // Jobs take at least 5 ms each, so a 12 ms budget is used up after three at the latest, far
  // short of 20.
  const size_t first = main.PumpFor(std::chrono::milliseconds(12));
  EXPECT_GE(first, 1u);
  EXPECT_LT(first, 20u) << "the budget stops the pump between jobs";
  EXPECT_FALSE(main.Empty());
  EXPECT_EQ(main.PumpFor(std::chrono::milliseconds(0)), 1u) << "one job runs whatever the budget";
  main.Pump();
  EXPECT_TRUE(main.Empty());
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  // The first job queues this entry while the other 19 are already waiting, so it comes last even
  // though the pumping is split over three calls.
  expected.push_back(100);
  EXPECT_EQ(order, expected);
}
