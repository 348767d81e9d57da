/*
 * Answers row lookups from two hash maps that share lower-cased keys. Row numbers come from the
 * length of sizes_, so Appended must run once per new row, in list order; sizes_ also tells
 * SizeChanged which old key to remove.
 */
#include "core/track_index.h"

#include <algorithm>

namespace tapewell {
namespace {

// Lower-cases ASCII letters only, as the row match compares.
std::string Key(std::string_view text) {
  std::string key(text);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

std::size_t TrackIndex::FindFirst(std::string_view text) const {
  const std::string key = Key(text);
  std::size_t first = kNone;
  if (const auto it = first_name_.find(key); it != first_name_.end()) first = it->second;
  if (const auto it = by_size_.find(key); it != by_size_.end() && !it->second.empty()) {
    // The set is ordered, so begin() is its lowest row; kNone is the largest size_t and loses to
    // any row. Name at row 4, size at row 2: 2.
    first = std::min(first, *it->second.begin());
  }
  return first;
}

void TrackIndex::Appended(const TrackRow& row) {
  const std::size_t index = sizes_.size();
  first_name_.try_emplace(Key(row.name), index);  // an earlier row keeps the name
  sizes_.push_back(Key(row.size));
  by_size_[sizes_.back()].insert(index);
}

void TrackIndex::SizeChanged(std::size_t row, std::string_view size) {
  if (row >= sizes_.size()) return;
  std::string key = Key(size);
  if (key == sizes_[row]) return;
  const auto old = by_size_.find(sizes_[row]);
  if (old != by_size_.end()) {
    old->second.erase(row);
    // Dropping emptied sets keeps outdated sizes from piling up.
    if (old->second.empty()) by_size_.erase(old);
  }
  by_size_[key].insert(row);
  sizes_[row] = std::move(key);
}

}  // namespace tapewell
