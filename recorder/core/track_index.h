// Finds the track row a track line belongs to without visiting every row.
#ifndef TAPEWELL_CORE_TRACK_INDEX_H_
#define TAPEWELL_CORE_TRACK_INDEX_H_

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/recorder_view.h"

namespace tapewell {

// Mirrors the Name and Size cells of the track list, keyed without regard to
// the case of ASCII letters. Rows are only ever appended or have their Size
// changed, and only through the parser, so an index fed by the parser from
// the list's start stays exact.
class TrackIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The number of rows indexed.
  std::size_t size() const { return sizes_.size(); }
  // The first row whose Name or Size cell equals `text`, or kNone.
  std::size_t FindFirst(std::string_view text) const;
  // A row was appended at the bottom.
  void Appended(const TrackRow& row);
  // The Size cell of `row` now holds `size`.
  void SizeChanged(std::size_t row, std::string_view size);

 private:
  std::unordered_map<std::string, std::size_t> first_name_;         // key -> first row
  std::unordered_map<std::string, std::set<std::size_t>> by_size_;  // key -> rows
  std::vector<std::string> sizes_;                                  // key of each row's Size
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_TRACK_INDEX_H_
