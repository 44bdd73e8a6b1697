#pragma once
// The light levels of an HDR picture sequence as CTA-861.3 gives them to players.

struct ContentLightLevels {
  int maxCll = 0;   // cd/m²: the brightest pixel's max(R, G, B)
  int maxFall = 0;  // cd/m²: the largest frame average of max(R, G, B)
  bool operator==(const ContentLightLevels& other) const {
    return maxCll == other.maxCll && maxFall == other.maxFall;
  }
  bool operator!=(const ContentLightLevels& other) const { return !(*this == other); }
};
