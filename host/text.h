// Text conversions of the host: UTF-8 for people, UTF-16 for the plug-in.
#ifndef KESTREL_HOST_TEXT_H_
#define KESTREL_HOST_TEXT_H_

#include <string>
#include <string_view>

namespace kestrel::host {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string FromUtf8(std::string_view text);
// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// A double-quoted, single-line form: \" \\ \n \r \t and \uXXXX for other
// control characters and lone surrogates.
std::string Quoted(std::u16string_view text);
// Decimal text of a number, as UTF-16.
std::u16string Decimal(long long value);

}  // namespace kestrel::host

#endif  // KESTREL_HOST_TEXT_H_
