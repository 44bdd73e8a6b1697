#pragma once
// Player: the preview player as the user interface sees it. Only the process-wide environment
// is here so far; the player object itself comes with the rest of the preview player.
//
// Threads: InitEnv and ReleaseEnv run on the application's main thread, InitEnv before the first
// player, ReleaseEnv at shutdown after every player is gone.

struct GLInfo;

class Player {
 public:
  // On the first call: makes and initialises the GL registry (filling glInfo when given) and
  // starts the inference service. A failure is remembered: every later call answers the first
  // call's result without trying again.
  static bool InitEnv(GLInfo* glInfo);
  // Stops the inference service and the key-time readers; nothing when InitEnv never succeeded.
  static void ReleaseEnv();
};
