#pragma once
// The application's listeners of the engine's processing log: every message goes to the run log
// at its own level, the per-frame record at the debug level; a failure message (level 3 and up)
// also reaches the running task, whose row shows it in its error text.
//
// Threads: the processing log calls the listeners on the engine's threads, under its own lock;
// they only log and queue the task's part for the main thread, where tasks() is asked.
// Register and unregister on the main thread; tasks() may answer null (no task list yet or any
// more).

#include <functional>

class ZTVideoTaskManager;

void ZTRegisterProcessingLogCallbacks(std::function<ZTVideoTaskManager*()> tasks);
// Removes both listeners; messages queued for the main thread before find no task list.
void ZTUnregisterProcessingLogCallbacks();
