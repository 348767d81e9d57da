// Splits a .reg file into lines without decoding them, reading the file in
// blocks so that an export of any size costs one block of memory (plus the
// longest line). Lines end at CR LF, LF or CR; in a UTF-16 file these are
// whole 16-bit units.
#ifndef KESTREL_PLATFORM_REGISTRY_REG_LINES_H_
#define KESTREL_PLATFORM_REGISTRY_REG_LINES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrel::reg_detail {

// The byte-order mark at the start of the input.
enum class RegBom { kNone, kUtf8, kUtf16Le };

class RegLineReader {
 public:
  // Reads from the open descriptor `fd` (not owned) from its current offset.
  explicit RegLineReader(int fd);
  // Reads the bytes in memory, which must outlive the reader.
  explicit RegLineReader(std::span<const uint8_t> bytes);
  RegLineReader(const RegLineReader&) = delete;
  RegLineReader& operator=(const RegLineReader&) = delete;

  // The next line's bytes without their line ending, valid until the next
  // call. False at the end of the input and after a read error.
  bool Next(std::span<const uint8_t>* line);

  RegBom bom() const { return bom_; }
  // Bytes per code unit: 2 after a UTF-16 mark, else 1.
  std::size_t unit() const { return unit_; }
  // The errno value of a failed read, 0 while every read worked.
  int read_error() const { return read_error_; }

 private:
  // Reads more of the file behind the pending bytes; false at its end or on
  // an error.
  bool Fill();
  void DetectBom();
  // Whether the unit at `offset` from the pending bytes' start equals `ch`.
  bool UnitIs(std::size_t offset, uint8_t ch) const;

  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  const uint8_t* data_ = nullptr;
  std::size_t begin_ = 0;  // first pending byte
  std::size_t end_ = 0;    // one past the last byte read
  bool at_end_ = false;    // nothing more to read
  int read_error_ = 0;
  RegBom bom_ = RegBom::kNone;
  std::size_t unit_ = 1;
};

}  // namespace kestrel::reg_detail

#endif  // KESTREL_PLATFORM_REGISTRY_REG_LINES_H_
