#pragma once
// An ordered map from a time to a payload in which times are told apart at whole
// microseconds: every time is reduced to its slot index (TimeKey::ToMicroseconds, halves
// away from zero) and two times in one slot denote the same entry. Each entry keeps the
// exact time it was first inserted with.
//
// Threads: no lock of its own; the owner (a setting, a curve) guards it with its lock.

#include <cstdint>
#include <map>
#include <utility>

#include "Base/TimeKey.h"

template <typename T>
class TimeKeyMap {
  struct Entry {
    TimeKey time;  // the exact time of the first insertion into this slot
    T value;
  };
  using Map = std::map<int64_t, Entry>;

 public:
  // The slot index of a time.
  static int64_t IndexOf(const TimeKey& t) { return t.ToMicroseconds(); }

  class const_iterator;
  class const_reverse_iterator;

  // Iterators do not own anything; one from another map never compares equal.
  class iterator {
   public:
    iterator() = default;
    TimeKey key() const { return pos_->second.time; }
    T& value() const { return pos_->second.value; }
    iterator& operator++() {
      if (pos_ != map_->end()) ++pos_;
      return *this;
    }
    // Stays on the first entry.
    iterator& operator--() {
      if (pos_ != map_->begin()) --pos_;
      return *this;
    }
    bool isBegin() const { return pos_ == map_->begin(); }
    bool isEnd() const { return pos_ == map_->end(); }
    bool operator==(const iterator& other) const { return map_ == other.map_ && (map_ == nullptr || pos_ == other.pos_); }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    friend class TimeKeyMap;
    friend class const_iterator;
    iterator(Map* map, typename Map::iterator pos) : map_(map), pos_(pos) {}
    Map* map_ = nullptr;
    typename Map::iterator pos_{};
  };

  class const_iterator {
   public:
    const_iterator() = default;
    const_iterator(const iterator& it) : map_(it.map_), pos_(it.pos_) {}
    TimeKey key() const { return pos_->second.time; }
    const T& value() const { return pos_->second.value; }
    const_iterator& operator++() {
      if (pos_ != map_->end()) ++pos_;
      return *this;
    }
    const_iterator& operator--() {
      if (pos_ != map_->begin()) --pos_;
      return *this;
    }
    bool isBegin() const { return pos_ == map_->begin(); }
    bool isEnd() const { return pos_ == map_->end(); }
    bool operator==(const const_iterator& other) const {
      return map_ == other.map_ && (map_ == nullptr || pos_ == other.pos_);
    }
    bool operator!=(const const_iterator& other) const { return !(*this == other); }

   private:
    friend class TimeKeyMap;
    const_iterator(const Map* map, typename Map::const_iterator pos) : map_(map), pos_(pos) {}
    const Map* map_ = nullptr;
    typename Map::const_iterator pos_{};
  };

  // Walks from the last entry to the first.
  class reverse_iterator {
   public:
    reverse_iterator() = default;
    TimeKey key() const { return pos_->second.time; }
    T& value() const { return pos_->second.value; }
    reverse_iterator& operator++() {
      if (pos_ != map_->rend()) ++pos_;
      return *this;
    }
    bool operator==(const reverse_iterator& other) const {
      return map_ == other.map_ && (map_ == nullptr || pos_ == other.pos_);
    }
    bool operator!=(const reverse_iterator& other) const { return !(*this == other); }

   private:
    friend class TimeKeyMap;
    friend class const_reverse_iterator;
    reverse_iterator(Map* map, typename Map::reverse_iterator pos) : map_(map), pos_(pos) {}
    Map* map_ = nullptr;
    typename Map::reverse_iterator pos_{};
  };

  class const_reverse_iterator {
   public:
    const_reverse_iterator() = default;
    const_reverse_iterator(const reverse_iterator& it) : map_(it.map_), pos_(it.pos_) {}
    TimeKey key() const { return pos_->second.time; }
    const T& value() const { return pos_->second.value; }
    const_reverse_iterator& operator++() {
      if (pos_ != map_->rend()) ++pos_;
      return *this;
    }
    bool operator==(const const_reverse_iterator& other) const {
      return map_ == other.map_ && (map_ == nullptr || pos_ == other.pos_);
    }
    bool operator!=(const const_reverse_iterator& other) const { return !(*this == other); }

   private:
    friend class TimeKeyMap;
    const_reverse_iterator(const Map* map, typename Map::const_reverse_iterator pos) : map_(map), pos_(pos) {}
    const Map* map_ = nullptr;
    typename Map::const_reverse_iterator pos_{};
  };

  TimeKeyMap() = default;
  TimeKeyMap(const TimeKeyMap&) = default;
  TimeKeyMap(TimeKeyMap&&) noexcept = default;
  TimeKeyMap& operator=(const TimeKeyMap&) = default;
  TimeKeyMap& operator=(TimeKeyMap&&) noexcept = default;
  ~TimeKeyMap() = default;

  bool empty() const { return map_.empty(); }
  size_t size() const { return map_.size(); }

  iterator begin() { return iterator(&map_, map_.begin()); }
  iterator end() { return iterator(&map_, map_.end()); }
  const_iterator begin() const { return const_iterator(&map_, map_.begin()); }
  const_iterator end() const { return const_iterator(&map_, map_.end()); }
  reverse_iterator rbegin() { return reverse_iterator(&map_, map_.rbegin()); }
  reverse_iterator rend() { return reverse_iterator(&map_, map_.rend()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(&map_, map_.rbegin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(&map_, map_.rend()); }

  // The entry in the slot of t, else end().
  iterator find(const TimeKey& t) { return iterator(&map_, map_.find(IndexOf(t))); }
  const_iterator find(const TimeKey& t) const { return const_iterator(&map_, map_.find(IndexOf(t))); }

  // The first entry whose slot lies after the slot of t, else end().
  iterator upper_bound(const TimeKey& t) { return iterator(&map_, map_.upper_bound(IndexOf(t))); }
  const_iterator upper_bound(const TimeKey& t) const { return const_iterator(&map_, map_.upper_bound(IndexOf(t))); }

  // Inserts v at t when the slot is free; a taken slot keeps its time and payload. Either way
  // the result points at the entry in that slot.
  iterator emplace(const TimeKey& t, const T& v) {
    auto result = map_.try_emplace(IndexOf(t), Entry{t, v});
    return iterator(&map_, result.first);
  }

  void erase(iterator it) { map_.erase(it.pos_); }
  void erase(reverse_iterator it) { map_.erase(std::next(it.pos_).base()); }
  // Removes the entry in the slot of t, if any.
  void erase(const TimeKey& t) { map_.erase(IndexOf(t)); }
  void clear() { map_.clear(); }

 private:
  Map map_;
};
