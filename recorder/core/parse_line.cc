#include "core/parse_line.h"

#include <cstddef>
#include <string>

#include "core/display_text.h"

namespace tapewell {
namespace {

using Pos = std::ptrdiff_t;  // 1-based byte position; 0 means "not found"

// The bytes at 1-based positions i through j, empty when j < i; positions
// outside the line are not copied.
std::string Copy(const std::string& s, Pos i, Pos j) {
  if (i < 1) i = 1;
  if (j > static_cast<Pos>(s.size())) j = static_cast<Pos>(s.size());
  if (j < i) return {};
  return s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - i + 1));
}

Pos Find(const std::string& s, std::string_view what) {
  const auto at = s.find(what);
  return at == std::string::npos ? 0 : static_cast<Pos>(at) + 1;
}

struct InfoKey {
  std::string_view key;
  InfoField field;
  bool ansi;  // text in the ANSI code page, converted for the window
};

// Order matters only in that each matching key writes its own field.
constexpr InfoKey kInfoKeys[] = {
    {"stream:", InfoField::kStream, true},
    {"server name:", InfoField::kServerName, true},
    {"declared bitrate:", InfoField::kBitrate, false},
    {"meta interval:", InfoField::kMetaInterval, false},
};

void ParseInfoFields(const std::string& s, RecorderView& view) {
  const auto length = static_cast<Pos>(s.size());
  for (const InfoKey& k : kInfoKeys) {
    const Pos p = Find(s, k.key);
    if (p == 0) continue;
    // The value skips the key and exactly one more byte (normally a blank).
    const Pos start = p + static_cast<Pos>(k.key.size()) + 1;
    const std::string value = Copy(s, start, length);
    view.SetInfoField(k.field, k.ansi ? AnsiToDisplayText(value) : ToDisplayText(value));
  }
}

void Append(const TrackRow& track, RecorderView& view, TrackIndex& index) {
  view.AppendRow(track);
  index.Appended(track);
}

// The first row from the top whose Name or Size cell equals the name gets
// the new Status and Size; without one, the track is appended.
void UpdateRows(const TrackRow& track, RecorderView& view, TrackIndex& index) {
  if (index.size() == 0) Append(track, view, index);
  const std::size_t row = index.FindFirst(track.name);
  if (row == TrackIndex::kNone) {
    Append(track, view, index);
    return;
  }
  view.UpdateRow(row, track.status, track.size);
  index.SizeChanged(row, track.size);
}

// A track line: "[status] name [ size]". The working copy `s` is changed.
void ParseTrackLine(std::string& s, RecorderView& view, TrackIndex& index) {
  const Pos length = static_cast<Pos>(s.size());
  const Pos b = Find(s, "[");
  s[static_cast<std::size_t>(b - 1)] = '*';  // later searches skip this bracket
  const Pos e = Find(s, "]");
  const std::string status = Copy(s, b + 1, e - 1);
  if (e + 1 <= length) s[static_cast<std::size_t>(e)] = '\x1b';

  std::string size;
  Pos k;
  if (s.back() == ']') {
    k = 1;
    for (Pos i = length; i >= 1; --i) {
      const char c = s[static_cast<std::size_t>(i - 1)];
      if (c == '[') {
        k = i;
        break;
      }
      if (c != ']') size.insert(size.begin(), c);
    }
  } else {
    k = length + 1;
  }
  if (status.find("buffering") != std::string::npos) {
    size.clear();
    k = length + 2;
  }

  TrackRow track;
  track.status = ToDisplayText(status);
  track.size = ToDisplayText(size);
  if (k > 1) track.name = AnsiToDisplayText(Copy(s, e + 2, k - 2));
  view.SetSizeText(track.size);
  UpdateRows(track, view, index);
}

}  // namespace

void ParseRecorderLine(std::string_view line, RecorderView& view, TrackIndex& index) {
  std::string s(line);  // private working copy
  if (s.find("Connecting") != std::string::npos) return;
  ParseInfoFields(s, view);
  if (s.find('[') == std::string::npos) return;
  ParseTrackLine(s, view, index);
}

}  // namespace tapewell
