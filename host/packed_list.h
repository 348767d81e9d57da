// Packed text lists as the plug-in's interface defines them: the item count
// as ten decimal digits, then per item its length in UTF-16 units as ten
// decimal digits and its units.
#ifndef KESTREL_HOST_PACKED_LIST_H_
#define KESTREL_HOST_PACKED_LIST_H_

#include <string>
#include <vector>

namespace kestrel::host {

std::u16string Pack(const std::vector<std::u16string>& items);
// Reads a packed list starting at `start`. Returns false (and what it could
// read) when the text does not hold a well-formed list.
bool Unpack(const std::u16string& packed, std::size_t start, std::vector<std::u16string>* items);

}  // namespace kestrel::host

#endif  // KESTREL_HOST_PACKED_LIST_H_
