#pragma once
// The names of one font face per language, as fontconfig reports them, and the rule that picks
// one name for the user's language. Built once, then read-only: any thread.

#include <string>
#include <vector>

namespace brevanto {

class LocalizedName {
 public:
  struct Item {
    std::string name;
    std::string lang;  // fontconfig's tag: lower case, "-" before a region ("zh-cn")
  };

  LocalizedName(std::vector<Item> fullNames, std::vector<Item> familyNames, std::vector<Item> styleNames,
                std::vector<std::string> languages);

  // kind: 0 full name, 1 family name, anything else style name. An empty string when the kind
  // has no names; otherwise the best match for lang, falling back to the last item.
  std::string Get(int kind, const std::string& lang) const;
  // Whether some name of the kind has a tag beginning with lang (never for an empty tag or a face
  // that covers no language).
  bool Has(int kind, const std::string& lang) const;
  static int IndexOf(const std::vector<Item>& items, const std::string& lang);

  const std::vector<std::string>& languages() const { return languages_; }

 private:
  const std::vector<Item>& ItemsOf(int kind) const;

  std::vector<Item> fullNames_;
  std::vector<Item> familyNames_;
  std::vector<Item> styleNames_;
  std::vector<std::string> languages_;
};

// The tag up to its first "-" (the whole tag without one).
std::string LanguagePrefix(const std::string& lang);

}  // namespace brevanto
