/*
 * Builds, byte by byte in memory, a version resource and a small PE image with one section to
 * carry it. BuildVersionBlocks turns a VersionSpec into nested, length-prefixed blocks; a caller
 * stores these bytes in PeSpec::versionData, and BuildPe wraps them in a resource tree and
 * headers. Both append through Writer, which writes little-endian values, and go back with Put16
 * or Put32 for fields that are known only later. BuildPe also records the file offsets of the main
 * parts, so that a test can change them afterwards.
 */
#include "pe_writer.h"

namespace kestrel::testing {
namespace {

constexpr uint32_t kSectionRva = 0x1000;
// The headers must end before this offset, since PadTo never shrinks the buffer. With PE32+ the
// section table ends at 88 + 240 + 40 = 368, well below 0x200.
constexpr std::size_t kSectionFileOffset = 0x200;
constexpr uint32_t kHighBit = 0x80000000u;

class Writer {
 public:
  std::vector<uint8_t> bytes;

  std::size_t size() const { return bytes.size(); }
  void U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Text(std::u16string_view s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Align4() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  void PadTo(std::size_t n) {
    if (bytes.size() < n) bytes.resize(n, 0);
  }

  // Starts a block; the value follows at once. Returns its start for End.
  std::size_t Begin(std::u16string_view key, uint16_t value_length, uint16_t type) {
    // This padding counts in the parent's length but not in that of the preceding sibling, whose
    // End has already run.
    Align4();
    const std::size_t start = size();
    // The length is known only once the value and the nested blocks are written, so End fills it
    // in.
    U16(0);
    U16(value_length);
    U16(type);
    Text(key);
    // The value starts on a 4-byte boundary. For VS_VERSION_INFO the header and key take 6 + 32 =
    // 38 bytes, so two zero bytes follow and the value starts at 40.
    Align4();
    return start;
  }
  // Measures up to the current end of the buffer, so call it right after the last byte of the
  // block and before anything else is appended.
  void End(std::size_t start) { Put16(&bytes, start, static_cast<uint16_t>(size() - start)); }
};

// The first `named` entries must be the named ones, because the format lists them ahead of the
// numeric ones and counts each group separately. A directory takes 16 + 8 * entries bytes, which
// BuildPe relies on for its offsets.
void Directory(Writer* w, const std::vector<std::pair<uint32_t, uint32_t>>& entries,
               uint16_t named) {
  w->U32(0);
  w->U32(0);
  w->U16(0);
  w->U16(0);
  w->U16(named);
  w->U16(static_cast<uint16_t>(entries.size() - named));
  for (const auto& [name, target] : entries) {
    w->U32(name);
    w->U32(target);
  }
}

}  // namespace

// Overwrites in place and never grows the buffer, so `at + 1` must already be inside it.
void Put16(std::vector<uint8_t>* b, std::size_t at, uint16_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>* b, std::size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

std::vector<uint8_t> BuildVersionBlocks(const VersionSpec& spec) {
  Writer w;
  const std::size_t root = w.Begin(spec.rootKey, spec.withFixed ? 52 : 0, 0);
  if (spec.withFixed) {
    const uint32_t fields[13] = {spec.signature,
                                 0x00010000,
                                 spec.fileVersionMS,
                                 spec.fileVersionLS,
                                 0x00010000,
                                 0,
                                 0x3F,
                                 0,
                                 0x40004,
                                 1,
                                 0,
                                 0,
                                 0};
    for (uint32_t f : fields) w.U32(f);
  }
  if (!spec.tables.empty()) {
    const std::size_t info = w.Begin(u"StringFileInfo", 0, 1);
    for (const StringTableSpec& table : spec.tables) {
      const std::size_t t = w.Begin(table.name, 0, 1);
      for (const auto& [name, value] : table.strings) {
        const auto units = static_cast<uint16_t>(value.size() + 1);
        // For the value "Good" this gives 5 units, 10 bytes or 0; the text and its NUL are written
        // the same way in each case.
        const uint16_t length = spec.stringLength == StringLengthField::kUnits   ? units
                                : spec.stringLength == StringLengthField::kBytes ? units * 2
                                                                                 : 0;
        const std::size_t s = w.Begin(name, length, 1);
        w.Text(value);
        w.End(s);
      }
      w.End(t);
    }
    w.End(info);
  }
  if (!spec.translations.empty()) {
    const std::size_t info = w.Begin(u"VarFileInfo", 0, 1);
    const std::size_t var =
        w.Begin(u"Translation", static_cast<uint16_t>(spec.translations.size() * 4), 0);
    for (const VersionTranslation& t : spec.translations) {
      w.U16(t.language);
      w.U16(t.codePage);
    }
    w.End(var);
    w.End(info);
  }
  w.End(root);
  return w.bytes;
}

BuiltPe BuildPe(const PeSpec& spec) {
  BuiltPe out;
  Writer w;
  // DOS header: the signature and the offset of the PE header.
  w.U16(0x5A4D);
  w.PadTo(0x3C);
  w.U32(0x40);
  out.peHeader = 0x40;
  w.U32(0x00004550);
  w.U16(spec.pe32Plus ? 0x8664 : 0x014C);
  w.U16(1);  // one section
  w.U32(0);
  w.U32(0);
  w.U32(0);
  // Both sizes leave room for 16 data directories of 8 bytes: 96 + 128 = 224 and 112 + 128 = 240.
  // PeSpec::rvaCount changes the declared count, not this room.
  const uint16_t optional_size = spec.pe32Plus ? 240 : 224;
  w.U16(optional_size);
  w.U16(spec.pe32Plus ? 0x0022 : 0x0102);

  out.optionalHeader = w.size();
  w.U16(spec.pe32Plus ? 0x20B : 0x10B);
  w.PadTo(out.optionalHeader + 32);
  w.U32(0x1000);  // section alignment
  w.U32(0x200);   // file alignment
  const std::size_t rva_count_at = out.optionalHeader + (spec.pe32Plus ? 108 : 92);
  w.PadTo(rva_count_at);
  w.U32(spec.rvaCount);
  w.PadTo(out.optionalHeader + optional_size);

  out.sectionTable = w.size();
  w.PadTo(out.sectionTable + 40);
  w.PadTo(kSectionFileOffset);

  // The resource section: directories, the data entry, the data, a type name.
  Writer r;
  const bool with_resources = spec.versionData.has_value();
  if (with_resources) {
    const uint32_t root_entries = spec.versionTypeMissing ? 1 : spec.otherTypesFirst ? 3 : 1;
    // Parents point forward to their children, so the offsets are worked out before anything is
    // written, and the writes below must keep this order. With one type the name directory is at
    // 24, the language directory at 48, the data entry at 72 and the data at 88; with three types
    // each lies 16 bytes further on.
    const uint32_t root_size = 16 + 8 * root_entries;
    const uint32_t name_dir = root_size;
    const uint32_t lang_dir = name_dir + 24;
    const uint32_t data_entry = lang_dir + 24;
    const uint32_t data = data_entry + 16;
    const auto data_size = static_cast<uint32_t>(spec.versionData->size());
    const uint32_t type_name = (data + data_size + 3) & ~3u;

    std::vector<std::pair<uint32_t, uint32_t>> types;
    uint16_t named = 0;
    if (spec.versionTypeMissing) {
      types = {{3, kHighBit | name_dir}};
    } else if (spec.otherTypesFirst) {
      types = {{kHighBit | type_name, kHighBit | name_dir},
               {3, kHighBit | name_dir},
               {16, kHighBit | name_dir}};
      named = 1;
    } else {
      types = {{16, kHighBit | name_dir}};
    }
    Directory(&r, types, named);
    Directory(&r, {{1, kHighBit | lang_dir}}, 0);
    Directory(&r, {{0x0409, data_entry}}, 0);
    // A data entry holds an RVA, unlike directory entries, whose offsets count from the start of
    // the resource tree.
    r.U32(kSectionRva + data);
    r.U32(data_size);
    r.U32(0);
    r.U32(0);
    r.bytes.insert(r.bytes.end(), spec.versionData->begin(), spec.versionData->end());
    r.Align4();
    r.U16(4);
    for (char16_t c : std::u16string_view(u"ICON")) r.U16(c);

    out.resourceRoot = kSectionFileOffset;
    out.nameDirectory = kSectionFileOffset + name_dir;
    out.dataEntry = kSectionFileOffset + data_entry;
    out.versionData = kSectionFileOffset + data;
  } else {
    r.PadTo(16);  // a section with nothing of interest
  }
  // Taken before the padding, so the virtual size is the true length while the raw size is a
  // multiple of the file alignment.
  const auto virtual_size = static_cast<uint32_t>(r.size());
  r.PadTo((r.size() + 0x1FF) & ~std::size_t{0x1FF});

  // Section header and the resource data directory.
  std::vector<uint8_t>& b = w.bytes;
  const char* name = with_resources ? ".rsrc" : ".data";
  for (std::size_t i = 0; name[i] != '\0'; ++i) b[out.sectionTable + i] = name[i];
  Put32(&b, out.sectionTable + 8, virtual_size);
  Put32(&b, out.sectionTable + 12, kSectionRva);
  Put32(&b, out.sectionTable + 16, static_cast<uint32_t>(r.size()));
  Put32(&b, out.sectionTable + 20, kSectionFileOffset);
  if (with_resources) {
    // The resource directory has index 2, so it follows the 4-byte count and two entries of 8
    // bytes.
    const std::size_t dir = rva_count_at + 4 + 2 * 8;
    Put32(&b, dir, kSectionRva);
    Put32(&b, dir + 4, virtual_size);
  }
  b.insert(b.end(), r.bytes.begin(), r.bytes.end());
  out.bytes = std::move(b);
  return out;
}

}  // namespace kestrel::testing
