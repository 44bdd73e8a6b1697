#include "TextEngine/LocalizedName.h"

#include <utility>

namespace brevanto {

LocalizedName::LocalizedName(std::vector<Item> fullNames, std::vector<Item> familyNames,
                             std::vector<Item> styleNames, std::vector<std::string> languages)
    : fullNames_(std::move(fullNames)),
      familyNames_(std::move(familyNames)),
      styleNames_(std::move(styleNames)),
      languages_(std::move(languages)) {}

const std::vector<LocalizedName::Item>& LocalizedName::ItemsOf(int kind) const {
  if (kind == 0) return fullNames_;
  if (kind == 1) return familyNames_;
  return styleNames_;
}

int LocalizedName::IndexOf(const std::vector<Item>& items, const std::string& lang) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].lang == lang) return static_cast<int>(i);
  return -1;
}

std::string LocalizedName::Get(int kind, const std::string& lang) const {
  const std::vector<Item>& items = ItemsOf(kind);
  if (items.empty()) return std::string();
  if (items.size() == 1) return items.front().name;
  int found = -1;
  if (lang.size() < 2) found = IndexOf(items, "en");
  if (found < 0) {
    if (lang == "zh-hans") {
      found = IndexOf(items, "zh-cn");
    } else if (lang == "zh-hant") {
      for (const char* tag : {"zh-hk", "zh-sg", "zh-mo", "zh-tw"}) {
        found = IndexOf(items, tag);
        if (found >= 0) break;
      }
    }
  }
  if (found < 0) found = IndexOf(items, lang);
  if (found < 0 && lang.size() > 2) found = IndexOf(items, LanguagePrefix(lang));
  return found >= 0 ? items[static_cast<size_t>(found)].name : items.back().name;
}

bool LocalizedName::Has(int kind, const std::string& lang) const {
  if (lang.empty() || languages_.empty()) return false;
  for (const Item& item : ItemsOf(kind))
    if (item.lang.compare(0, lang.size(), lang) == 0) return true;
  return false;
}

std::string LanguagePrefix(const std::string& lang) { return lang.substr(0, lang.find('-')); }

}  // namespace brevanto
