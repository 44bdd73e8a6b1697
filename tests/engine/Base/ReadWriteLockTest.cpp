/*
 * Checks with real threads that ReadWriteLock shares among readers, excludes around writers and
 * prefers a waiting writer to new readers. Sleeps give the other threads time to reach the lock,
 * and joins come before the final results are read.
 */
#include "Base/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ReadWriteLockTest, AnnouncedWriterKeepsNewReadersOutUntilItUnlocks) {
  ReadWriteLock lock("resources");
  std::mutex orderMutex;
  std::vector<char> order;
  auto record = [&](char who) {
    std::lock_guard<std::mutex> guard(orderMutex);
    order.push_back(who);
  };

  lock.LockRead();  // the first reader is inside
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.LockWrite();
    writerIn.store(true);
    record('W');
    std::this_thread::sleep_for(20ms);
    lock.UnlockWrite();
  });
  std::this_thread::sleep_for(50ms);  // let the writer announce itself
  std::atomic<bool> readerIn{false};
  // This reader arrives while only a read lock is held, so nothing but the waiting writer can keep
  // it out.
  std::thread reader([&] {
    lock.LockRead();
    readerIn.store(true);
    record('R');
    lock.UnlockRead();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(writerIn.load());
  EXPECT_FALSE(readerIn.load());

  lock.UnlockRead();  // the last reader lets the writer in
  writer.join();
  reader.join();
  EXPECT_EQ(order, (std::vector<char>{'W', 'R'}));
}

TEST(ReadWriteLockTest, ReadersShareAndWritersExclude) {
  ReadWriteLock lock("counter");
  lock.LockRead();
  // This does not block because no writer is waiting; a waiting writer would hold back a new
  // reader, as the test above shows.
  lock.LockRead();  // a second reader enters while the first is inside
  lock.UnlockRead();
  lock.UnlockRead();

  // A plain int, so the lock alone protects it. Four threads adding 1000 each must give 4000, and
  // a lost update would show as a smaller total.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        lock.LockWrite();
        ++counter;
        lock.UnlockWrite();
        lock.LockRead();
        (void)counter;
        lock.UnlockRead();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 4000);
}

}  // namespace
