#pragma once
// The clock the players follow.

enum class SyncType : int {
  Video = 0,
  Audio = 1,
};
