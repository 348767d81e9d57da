// A window that remembers what it was told, for tests without widgets.
#ifndef TAPEWELL_TESTS_FAKE_VIEW_H_
#define TAPEWELL_TESTS_FAKE_VIEW_H_

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/display_text.h"
#include "core/parse_line.h"
#include "core/recorder_view.h"

namespace tapewell {

inline bool operator==(const TrackRow& a, const TrackRow& b) {
  return a.status == b.status && a.name == b.name && a.size == b.size;
}
inline std::ostream& operator<<(std::ostream& os, const TrackRow& r) {
  return os << "{\"" << r.status << "\", \"" << r.name << "\", \"" << r.size << "\"}";
}

struct FakeView : RecorderView {
  TrackIndex index;  // the parser's index of these rows
  std::map<InfoField, std::string> fields;
  std::optional<std::string> size_text;
  std::vector<TrackRow> rows;
  std::string caption = "Start";
  std::vector<std::string> captions;  // every caption set, in order
  std::vector<std::string> errors;
  bool closed = false;
  int row_reads = 0;  // Row() calls
  int batches = 0;    // LinesDelivered() calls

  void SetInfoField(InfoField field, const std::string& text) override { fields[field] = text; }
  void SetSizeText(const std::string& text) override { size_text = text; }
  std::size_t RowCount() const override { return rows.size(); }
  TrackRow Row(std::size_t i) const override {
    ++const_cast<FakeView*>(this)->row_reads;
    return rows.at(i);
  }
  void AppendRow(const TrackRow& row) override { rows.push_back(row); }
  void UpdateRow(std::size_t i, const std::string& status, const std::string& size) override {
    rows.at(i).status = status;
    rows.at(i).size = size;
  }
  void SetButtonCaption(const std::string& text) override {
    caption = text;
    captions.push_back(text);
  }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void CloseWindow() override { closed = true; }
  void LinesDelivered() override { ++batches; }

  void Parse(std::string_view line) { ParseRecorderLine(line, *this, index); }

  std::string Field(InfoField f) const {
    const auto it = fields.find(f);
    return it == fields.end() ? std::string() : it->second;
  }
};

// The track list's rule applied by visiting every row from the top, as a
// reference for the indexed parser: the track a line describes is what the
// parser makes of it in an empty list.
inline void ReferenceApply(std::vector<TrackRow>& rows, std::string_view line) {
  FakeView alone;
  alone.Parse(line);
  if (alone.rows.empty()) return;
  const TrackRow& track = alone.rows.front();
  if (rows.empty()) rows.push_back(track);
  for (TrackRow& row : rows) {
    if (EqualsIgnoringCase(row.name, track.name) || EqualsIgnoringCase(row.size, track.name)) {
      row.status = track.status;
      row.size = track.size;
      return;
    }
  }
  rows.push_back(track);
}

}  // namespace tapewell

#endif  // TAPEWELL_TESTS_FAKE_VIEW_H_
