/*
 * Gives the concrete players their shared speed and guarded access to the owner's callables.
 * Construction accepts empty callables; each wrapper tests its own on use, so a missing one ends
 * in a log line and a BVException naming the method, not in std::function's own bad_function_call.
 */
#include "Player/AVPlayer.h"

#include <utility>

#include "Base/BVException.h"
#include "Base/LogSink.h"

namespace {
constexpr const char* kAVPlayerLogFile = "Player/AVPlayer";
}

AVPlayer::AVPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus)
    : sync_type(std::move(syncType)), sync_time(std::move(syncTime)), update_status(std::move(updateStatus)) {}

AVPlayer::~AVPlayer() = default;

// An atomic store; the previous value that exchange returns is not needed.
void AVPlayer::SetSpeed(double speed) { speed_.exchange(speed); }

::SyncType AVPlayer::SyncType() {
  if (!sync_type) {
    LogPrint(LOG_ERR, kAVPlayerLogFile, __LINE__, "Invalid function: AVPlayer::SyncType.");
    throw BVException("Invalid function: AVPlayer::SyncType.", "SyncType", __FILE__, __LINE__);
  }
  return sync_type();
}

TimeKey AVPlayer::SyncTime() {
  if (!sync_time) {
    LogPrint(LOG_ERR, kAVPlayerLogFile, __LINE__, "Invalid function: AVPlayer::SyncTime.");
    throw BVException("Invalid function: AVPlayer::SyncTime.", "SyncTime", __FILE__, __LINE__);
  }
  return sync_time();
}

void AVPlayer::Update(std::shared_ptr<Status> status) {
  if (!update_status) {
    LogPrint(LOG_ERR, kAVPlayerLogFile, __LINE__, "Invalid function: AVPlayer::Update.");
    throw BVException("Invalid function: AVPlayer::Update.", "Update", __FILE__, __LINE__);
  }
  update_status(std::move(status));
}
