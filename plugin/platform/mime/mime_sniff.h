// Content-type sniffing for uploads, on libmagic.
//
// The type comes from the file's bytes; where the bytes say nothing more
// specific than "text" or "binary" (or the file is empty), the file name's
// extension decides if it is a known one. "application/octet-stream" when
// neither tells anything (and "text/plain" for text of an unknown
// extension). Safe to call from any thread: each thread has its own libmagic
// cookie, as a cookie must not be shared.
#ifndef KESTREL_PLATFORM_MIME_MIME_SNIFF_H_
#define KESTREL_PLATFORM_MIME_MIME_SNIFF_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::mime {

inline constexpr std::string_view kUnknownType = "application/octet-stream";
// How much of a file's start is worth showing to the sniffer; libmagic's own
// tests look at far less than this.
inline constexpr std::size_t kSniffBytes = 64 * 1024;

// `name` is a path or URL of the file (only its extension is used); `data`
// its bytes, or the first of them (libmagic looks at the start only).
std::string SniffMimeType(std::string_view name, std::string_view data);

// Reads the first bytes of the file at `path` (UTF-8) and sniffs them; a file
// that cannot be read is judged by its name alone.
std::string SniffFileMimeType(const std::string& path);

// The type for a file name's extension (ASCII case ignored), or empty.
std::string_view TypeForExtension(std::string_view name);

}  // namespace kestrel::mime

#endif  // KESTREL_PLATFORM_MIME_MIME_SNIFF_H_
