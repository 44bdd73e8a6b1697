#pragma once
// A list of labelled choices with one selected. JSON: {"select": index, "list": [items],
// "ctype": kind name}; an item writes "title" and "icon" only when they are not empty, then
// "data", "enable" and "visibility".
//
// Each value owns its list: a copy gets a copy of the items, so a setting, its undo snapshot,
// its default and the option record it was made from never change one another's items. A value
// without a list counts as one with an empty list. Segments have no order (< is always false).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"
#include "plugin_base/SegmentItem.h"

// The kinds of choice a list offers (ctype): 0 "undef", 1 "dir", 2 "txtalign", 3 "".
std::string SegmentsTypeName(int32_t index);  // "undef" for an index outside the table
// Ignoring ASCII case; 0 for a name outside the table.
int32_t SegmentsTypeFromName(const std::string& name);

class Segments : public CustomSettingData {
 public:
  Segments() = default;
  // Takes a copy of the items.
  Segments(int32_t selected, const std::shared_ptr<std::vector<SegmentItem>>& items)
      : select(selected), list(CopyList(items)) {}
  Segments(const Segments& o) : CustomSettingData(o), select(o.select), ctype(o.ctype), list(CopyList(o.list)) {}
  Segments(Segments&& o) noexcept = default;
  Segments& operator=(const Segments& o) {
    CustomSettingData::operator=(o);
    select = o.select;
    ctype = o.ctype;
    list = CopyList(o.list);
    return *this;
  }
  Segments& operator=(Segments&& o) noexcept = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  // select, ctype and every field of every item equal.
  bool operator==(const Segments& o) const;
  bool operator<(const Segments&) const { return false; }

  int32_t select = 0;  // index of the selected item
  int32_t ctype = 0;
  std::shared_ptr<std::vector<SegmentItem>> list;

 private:
  static std::shared_ptr<std::vector<SegmentItem>> CopyList(const std::shared_ptr<std::vector<SegmentItem>>& items) {
    return items ? std::make_shared<std::vector<SegmentItem>>(*items) : nullptr;
  }
};

rapidjson::Value ToJson(const Segments& value, rapidjson::Document& doc);
// True for any object: "select" or 0; a new list of the "list" items (elements that are not
// objects skipped; absent members give "", "", -1, true, true); "ctype" by name; then a
// selection outside a non-empty list is moved to its nearest end. False, unchanged, otherwise.
bool FromJson(Segments& value, const rapidjson::Value& json);
