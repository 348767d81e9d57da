// The window as the toolkit-free code sees it. Every text crossing this
// interface is valid UTF-8; the window implementation only displays it.
#ifndef TAPEWELL_CORE_RECORDER_VIEW_H_
#define TAPEWELL_CORE_RECORDER_VIEW_H_

#include <cstddef>
#include <string>

namespace tapewell {

// The four read-only information fields of the window.
enum class InfoField { kStream, kServerName, kBitrate, kMetaInterval };

// One row of the track list: Status (row caption), Name and Size.
struct TrackRow {
  std::string status;
  std::string name;
  std::string size;
};

class RecorderView {
 public:
  virtual ~RecorderView() = default;

  virtual void SetInfoField(InfoField field, const std::string& text) = 0;
  virtual void SetSizeText(const std::string& text) = 0;

  virtual std::size_t RowCount() const = 0;
  virtual TrackRow Row(std::size_t index) const = 0;
  virtual void AppendRow(const TrackRow& row) = 0;
  // Changes the Status and Size cells of a row; its Name cell stays.
  virtual void UpdateRow(std::size_t index, const std::string& status, const std::string& size) = 0;

  virtual void SetButtonCaption(const std::string& caption) = 0;
  // The standard error report: shown without holding up the window's thread.
  virtual void ReportError(const std::string& text) = 0;
  // Closes the window, which ends the program.
  virtual void CloseWindow() = 0;
  // Called after each batch of recorder lines has reached the controls
  // above. Work that need not follow every row, such as fitting the track
  // list's columns to their contents, belongs here. Does nothing by default.
  virtual void LinesDelivered() {}
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_RECORDER_VIEW_H_
