#pragma once
// TimeKeyMap<T>: an ordered map from a time to a payload in which times are compared by their
// whole-microsecond key (TimeKey::ToMicroseconds, halves away from zero). Each entry keeps the
// exact time it was first inserted under; inserting at an occupied key changes nothing.
// Iteration is in time order. Iterators stay valid until their own entry is erased.
// Threads: no lock; the owner guards it.

#include <iterator>
#include <map>
#include <utility>

#include "Base/TimeKey.h"

template <typename T>
class TimeKeyMap {
  struct Entry {
    TimeKey time;
    T value;
  };
  using Map = std::map<long long, Entry>;

 public:
  template <typename MapIterator, typename Value>
  class BasicIterator {
   public:
    BasicIterator() = default;
    explicit BasicIterator(MapIterator position) : position_(position) {}
    // A mutable iterator converts to a read-only one.
    template <typename OtherIterator, typename OtherValue>
    BasicIterator(const BasicIterator<OtherIterator, OtherValue>& other)  // NOLINT: implicit on purpose
        : position_(other.position_) {}

    TimeKey key() const { return position_->second.time; }
    Value& value() const { return position_->second.value; }
    BasicIterator& operator++() {
      ++position_;
      return *this;
    }
    BasicIterator& operator--() {
      --position_;
      return *this;
    }
    friend bool operator==(const BasicIterator& a, const BasicIterator& b) { return a.position_ == b.position_; }
    friend bool operator!=(const BasicIterator& a, const BasicIterator& b) { return a.position_ != b.position_; }

   private:
    template <typename, typename>
    friend class BasicIterator;
    friend class TimeKeyMap;
    MapIterator position_{};
  };

  using iterator = BasicIterator<typename Map::iterator, T>;
  using const_iterator = BasicIterator<typename Map::const_iterator, const T>;
  using reverse_iterator = BasicIterator<typename Map::reverse_iterator, T>;
  using const_reverse_iterator = BasicIterator<typename Map::const_reverse_iterator, const T>;

  static long long KeyOf(const TimeKey& time) { return time.ToMicroseconds(); }

  bool empty() const { return map_.empty(); }
  size_t size() const { return map_.size(); }
  void clear() { map_.clear(); }

  iterator begin() { return iterator(map_.begin()); }
  iterator end() { return iterator(map_.end()); }
  const_iterator begin() const { return const_iterator(map_.begin()); }
  const_iterator end() const { return const_iterator(map_.end()); }
  reverse_iterator rbegin() { return reverse_iterator(map_.rbegin()); }
  reverse_iterator rend() { return reverse_iterator(map_.rend()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(map_.rbegin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(map_.rend()); }

  iterator find(const TimeKey& time) { return iterator(map_.find(KeyOf(time))); }
  const_iterator find(const TimeKey& time) const { return const_iterator(map_.find(KeyOf(time))); }
  iterator upper_bound(const TimeKey& time) { return iterator(map_.upper_bound(KeyOf(time))); }
  const_iterator upper_bound(const TimeKey& time) const { return const_iterator(map_.upper_bound(KeyOf(time))); }
  bool contains(const TimeKey& time) const { return map_.count(KeyOf(time)) != 0; }

  // The entry at the time's key: the new one, or the one that was already there.
  iterator emplace(const TimeKey& time, T value) {
    return iterator(map_.try_emplace(KeyOf(time), Entry{time, std::move(value)}).first);
  }
  void erase(iterator position) { map_.erase(position.position_); }
  void erase(reverse_iterator position) { map_.erase(std::next(position.position_).base()); }

 private:
  Map map_;
};
