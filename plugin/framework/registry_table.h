// RegistryTable: the chained hash table behind every registry list.
//
// 17 buckets, never resized. Text keys hash over their UTF-16 units
// (h = h * 33 + u, unsigned 32-bit, bucket h mod 17); integer keys use bucket
// (k / 16) mod 17. A new key goes to the front of its chain; an existing key
// has its value replaced in place. Enumeration runs bucket 0 to 16, each
// chain front to back, and that order is the order of every list the plug-in
// publishes. Keys are compared exactly; callers build case-folded keys.
//
// Each table has its own mutex and no operation holds any other lock while it
// holds it. ForEach copies the entries under the lock and calls the visitor
// without it, so a visitor may use the table (or any other) freely.
#ifndef KESTREL_FRAMEWORK_REGISTRY_TABLE_H_
#define KESTREL_FRAMEWORK_REGISTRY_TABLE_H_

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "support/wide_text.h"

namespace kestrel {

inline constexpr std::uint32_t kRegistryBuckets = 17;

inline std::uint32_t RegistryBucket(const WideText& key) {
  std::uint32_t h = 0;
  for (char16_t u : key.View()) h = h * 33u + static_cast<std::uint32_t>(u);
  return h % kRegistryBuckets;
}

inline std::uint32_t RegistryBucket(std::uint32_t key) {
  return (key / 16u) % kRegistryBuckets;
}

template <typename Key, typename Value>
class RegistryTable {
 public:
  RegistryTable() = default;
  RegistryTable(const RegistryTable&) = delete;
  RegistryTable& operator=(const RegistryTable&) = delete;

  // Stores `value` under `key`. Returns the value it replaced, if any.
  std::optional<Value> Insert(const Key& key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Chain& chain = buckets_[RegistryBucket(key)];
    for (Entry& entry : chain) {
      if (entry.key == key) {
        std::optional<Value> old(std::move(entry.value));
        entry.value = std::move(value);
        return old;
      }
    }
    chain.push_back(Entry{key, std::move(value)});  // the back of the vector is the front
    ++count_;
    return std::nullopt;
  }

  // A copy of the value stored under `key`.
  std::optional<Value> Find(const Key& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Chain& chain = buckets_[RegistryBucket(key)];
    for (const Entry& entry : chain) {
      if (entry.key == key) return entry.value;
    }
    return std::nullopt;
  }

  // Removes `key` and hands back its value.
  std::optional<Value> Remove(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    Chain& chain = buckets_[RegistryBucket(key)];
    for (auto it = chain.begin(); it != chain.end(); ++it) {
      if (it->key == key) {
        std::optional<Value> old(std::move(it->value));
        chain.erase(it);
        --count_;
        return old;
      }
    }
    return std::nullopt;
  }

  std::int32_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

  // Visits every entry in enumeration order: visitor(const Key&, const Value&).
  template <typename Visitor>
  void ForEach(Visitor visitor) const {
    std::vector<std::pair<Key, Value>> snapshot = Snapshot();
    for (const auto& [key, value] : snapshot) visitor(key, value);
  }

  // The entries in enumeration order.
  std::vector<std::pair<Key, Value>> Snapshot() const {
    std::vector<std::pair<Key, Value>> out;
    std::lock_guard<std::mutex> lock(mutex_);
    out.reserve(static_cast<std::size_t>(count_));
    for (const Chain& chain : buckets_) {
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) out.emplace_back(it->key, it->value);
    }
    return out;
  }

  // Removes every entry and hands the values back in enumeration order (so
  // the caller can destroy them outside the lock).
  std::vector<Value> TakeAll() {
    std::vector<Value> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Chain& chain : buckets_) {
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) out.push_back(std::move(it->value));
      chain.clear();
    }
    count_ = 0;
    return out;
  }

 private:
  struct Entry {
    Key key;
    Value value;
  };
  // Stored back to front: the chain's front entry is the vector's last.
  using Chain = std::vector<Entry>;

  mutable std::mutex mutex_;
  std::array<Chain, kRegistryBuckets> buckets_;
  std::int32_t count_ = 0;
};

// The key rule for aliases and commands: trimmed at both ends, upper-cased.
inline WideText CommandKey(const WideText& name) {
  WideText key(name);
  key.Trim();
  key.ToUpper();
  return key;
}

// The key rule for properties and argument look-ups by SetOutput: upper-cased
// without trimming.
inline WideText UpperKey(const WideText& name) {
  WideText key(name);
  key.ToUpper();
  return key;
}

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_REGISTRY_TABLE_H_
