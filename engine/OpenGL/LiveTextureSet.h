#pragma once
// The process-wide set of live textures, for the registry's statistics and leak report.
// Every Texture2D enters it when made and leaves it when destroyed.
// Threads: any; one process-wide mutex guards the set (take no other lock inside ForEach).

#include <cstddef>
#include <functional>

class Texture2D;

class LiveTextureSet {
 public:
  static void Insert(Texture2D* texture);
  static void Erase(Texture2D* texture);
  static size_t Count();
  // Calls visit for every live texture, in pointer order, with the set's mutex held.
  static void ForEach(const std::function<void(const Texture2D&)>& visit);
};
