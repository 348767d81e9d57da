// A window that remembers what it was told, for tests without widgets.
#ifndef TAPEWELL_TESTS_FAKE_VIEW_H_
#define TAPEWELL_TESTS_FAKE_VIEW_H_

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/recorder_view.h"

namespace tapewell {

inline bool operator==(const TrackRow& a, const TrackRow& b) {
  return a.status == b.status && a.name == b.name && a.size == b.size;
}
inline std::ostream& operator<<(std::ostream& os, const TrackRow& r) {
  return os << "{\"" << r.status << "\", \"" << r.name << "\", \"" << r.size << "\"}";
}

struct FakeView : RecorderView {
  std::map<InfoField, std::string> fields;
  std::optional<std::string> size_text;
  std::vector<TrackRow> rows;
  std::string caption = "Start";
  std::vector<std::string> captions;  // every caption set, in order
  std::vector<std::string> errors;
  bool closed = false;

  void SetInfoField(InfoField field, const std::string& text) override { fields[field] = text; }
  void SetSizeText(const std::string& text) override { size_text = text; }
  std::size_t RowCount() const override { return rows.size(); }
  TrackRow Row(std::size_t index) const override { return rows.at(index); }
  void AppendRow(const TrackRow& row) override { rows.push_back(row); }
  void UpdateRow(std::size_t index, const std::string& status, const std::string& size) override {
    rows.at(index).status = status;
    rows.at(index).size = size;
  }
  void SetButtonCaption(const std::string& text) override {
    caption = text;
    captions.push_back(text);
  }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void CloseWindow() override { closed = true; }

  std::string Field(InfoField f) const {
    const auto it = fields.find(f);
    return it == fields.end() ? std::string() : it->second;
  }
};

}  // namespace tapewell

#endif  // TAPEWELL_TESTS_FAKE_VIEW_H_
