// Packed text lists, host side.
#include "packed_list.h"

namespace kestrel::host {
namespace {

// Converts between a list of strings and a single string in which fixed ten-digit fields give the
// item count and each length. Pack turns the one item "ab" into "00000000010000000002ab", and
// Unpack walks the same fields with a running position.
void AppendField(std::u16string& out, std::size_t value) {
  char16_t digits[10];
  for (int i = 9; i >= 0; --i) {
    digits[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  out.append(digits, 10);
}

// Leaves *value untouched on failure, which is a field cut short or one with a character other
// than 0 to 9.
bool ReadField(const std::u16string& text, std::size_t pos, std::size_t* value) {
  if (pos + 10 > text.size()) return false;
  std::size_t v = 0;
  for (std::size_t i = pos; i < pos + 10; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + static_cast<std::size_t>(text[i] - u'0');
  }
  *value = v;
  return true;
}

}  // namespace

std::u16string Pack(const std::vector<std::u16string>& items) {
  std::u16string out;
  AppendField(out, items.size());
  for (const std::u16string& item : items) {
    AppendField(out, item.size());
    out += item;
  }
  return out;
}

bool Unpack(const std::u16string& packed, std::size_t start, std::vector<std::u16string>* items) {
  items->clear();
  std::size_t count = 0;
  if (!ReadField(packed, start, &count)) return false;
  std::size_t pos = start + 10;
  // The count only bounds the loop and reserves nothing; one that is too large fails at the first
  // missing field.
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    if (!ReadField(packed, pos, &length)) return false;
    pos += 10;
    if (pos + length > packed.size()) return false;
    items->push_back(packed.substr(pos, length));
    pos += length;
  }
  // Text left over after the last item makes the list malformed.
  return pos == packed.size();
}

}  // namespace kestrel::host
