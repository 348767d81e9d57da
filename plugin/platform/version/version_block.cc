// VS_VERSIONINFO is a tree of blocks: a 16-bit length, a 16-bit value length,
// a 16-bit type (1 text, 0 binary), a NUL-terminated UTF-16 key, padding to a
// 32-bit boundary, the value, padding, then the child blocks. The tree used
// here has a fixed shape, so it is walked level by level without recursion;
// every block is clipped to its parent and every child advances the cursor by
// at least one header, so the walk always ends.
#include "platform/version/version_block.h"

#include <algorithm>

#include "platform/version/version_bytes.h"

namespace kestrel::version_detail {
namespace {

constexpr std::size_t kBlockHeader = 6;
constexpr std::size_t kFixedFileInfoSize = 52;

struct Block {
  std::size_t end = 0;          // one past the block, clipped to its parent
  std::size_t valueStart = 0;   // aligned start of the value
  std::size_t valueLength = 0;  // the value length field as stored
  uint16_t type = 0;
  std::u16string key;
  std::size_t childrenStart = 0;
};

std::size_t Align4(std::size_t at) {
  return (at + 3) & ~std::size_t{3};
}

// The block at `at`, inside [at, limit) of `data`; false when it cannot be one.
bool ReadBlock(std::span<const uint8_t> data, std::size_t at, std::size_t limit, Block* b) {
  if (limit > data.size() || at > limit || limit - at < kBlockHeader) return false;
  const std::size_t length = Le16(data, at);
  if (length < kBlockHeader) return false;
  b->end = std::min(at + length, limit);
  b->valueLength = Le16(data, at + 2);
  b->type = Le16(data, at + 4);
  b->key.clear();
  std::size_t pos = at + kBlockHeader;
  for (;;) {
    if (pos + 2 > b->end) return false;  // key without its NUL
    const char16_t ch = Le16(data, pos);
    pos += 2;
    if (ch == 0) break;
    b->key.push_back(ch);
  }
  b->valueStart = std::min(Align4(pos), b->end);
  // Text values count UTF-16 units, binary values bytes.
  const std::size_t value_bytes = b->type == 1 ? b->valueLength * 2 : b->valueLength;
  b->childrenStart = std::min(Align4(b->valueStart + value_bytes), b->end);
  return true;
}

// Calls `visit` for each child block of `parent`.
template <typename Visit>
void ForEachChild(std::span<const uint8_t> data, const Block& parent, Visit visit) {
  std::size_t at = parent.childrenStart;
  Block child;
  while (ReadBlock(data, at, parent.end, &child)) {
    visit(child);
    at = Align4(child.end);
  }
}

// A string's value runs from its aligned start to the end of its block (the
// length field is not trusted: compilers disagree on units), up to a NUL.
std::u16string TextValue(std::span<const uint8_t> data, const Block& b) {
  std::u16string text;
  for (std::size_t pos = b.valueStart; pos + 2 <= b.end; pos += 2) {
    const char16_t ch = Le16(data, pos);
    if (ch == 0) break;
    text.push_back(ch);
  }
  return text;
}

FixedFileInfo ReadFixed(std::span<const uint8_t> data, std::size_t at) {
  uint32_t f[13];
  for (std::size_t i = 0; i < 13; ++i) f[i] = Le32(data, at + i * 4);
  return FixedFileInfo{f[0], f[1], f[2], f[3],  f[4],  f[5], f[6],
                       f[7], f[8], f[9], f[10], f[11], f[12]};
}

void ReadStringFileInfo(std::span<const uint8_t> data, const Block& info, VersionInfo* out) {
  ForEachChild(data, info, [&](const Block& table) {
    VersionStringTable parsed;
    parsed.name = table.key;
    ForEachChild(data, table, [&](const Block& string) {
      parsed.strings.push_back({string.key, TextValue(data, string)});
    });
    out->stringTables.push_back(std::move(parsed));
  });
}

void ReadVarFileInfo(std::span<const uint8_t> data, const Block& info, VersionInfo* out) {
  ForEachChild(data, info, [&](const Block& var) {
    if (!out->translations.empty() || !EqualFold(var.key, u"Translation")) return;
    const std::size_t end = std::min(var.valueStart + var.valueLength, var.end);
    for (std::size_t pos = var.valueStart; pos + 4 <= end; pos += 4) {
      out->translations.push_back({Le16(data, pos), Le16(data, pos + 2)});
    }
  });
}

}  // namespace

VersionStatus ParseVersionBlocks(std::span<const uint8_t> data, VersionInfo* info) {
  *info = VersionInfo{};
  Block root;
  if (!ReadBlock(data, 0, data.size(), &root) || !EqualFold(root.key, u"VS_VERSION_INFO")) {
    return VersionStatus::kBadVersionResource;
  }
  if (root.valueLength >= kFixedFileInfoSize && root.end - root.valueStart >= kFixedFileInfoSize) {
    const FixedFileInfo fixed = ReadFixed(data, root.valueStart);
    if (fixed.signature == kFixedFileInfoSignature) info->fixed = fixed;
  }
  ForEachChild(data, root, [&](const Block& child) {
    if (EqualFold(child.key, u"StringFileInfo")) ReadStringFileInfo(data, child, info);
    if (EqualFold(child.key, u"VarFileInfo")) ReadVarFileInfo(data, child, info);
  });
  return VersionStatus::kOk;
}

}  // namespace kestrel::version_detail
