// Types of common file name extensions.
#include <string>

#include "platform/mime/mime_sniff.h"

namespace kestrel::mime {
namespace {

// Finds a content type from the last extension in a path or URL by a linear search of a constant
// table. TypeForExtension cuts the query first, then the folders, then everything up to the last
// dot, because a query can itself hold slashes and dots. The views it returns point at string
// literals, so they stay valid after the name passed in is gone.
struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Keys are lower case and have no dot: only the name's side is lowered before the comparison.
constexpr ExtensionType kTypes[] = {
    {"avi", "video/x-msvideo"},    {"bmp", "image/bmp"},
    {"css", "text/css"},           {"csv", "text/csv"},
    {"doc", "application/msword"}, {"flv", "video/x-flv"},
    {"gif", "image/gif"},          {"gz", "application/gzip"},
    {"htm", "text/html"},          {"html", "text/html"},
    {"ico", "image/x-icon"},       {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},         {"js", "text/javascript"},
    {"json", "application/json"},  {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},          {"pdf", "application/pdf"},
    {"png", "image/png"},          {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},      {"swf", "application/x-shockwave-flash"},
    {"tar", "application/x-tar"},  {"tif", "image/tiff"},
    {"tiff", "image/tiff"},        {"txt", "text/plain"},
    {"wav", "audio/wav"},          {"xls", "application/vnd.ms-excel"},
    {"xml", "text/xml"},           {"zip", "application/zip"},
};

}  // namespace

std::string_view TypeForExtension(std::string_view name) {
  std::size_t cut = name.find_first_of("?#");
  // Without "://" a '?' or '#' counts as part of the name, so "a#1.png" still ends in "png".
  if (cut != std::string_view::npos && name.find("://") != std::string_view::npos) {
    name = name.substr(0, cut);  // a URL's query is not part of the file name
  }
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::size_t dot = name.rfind('.');
  // A trailing dot leaves nothing to look up. "a.tar.gz" yields "gz", and ".png" yields "png".
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const ExtensionType& entry : kTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return {};
}

}  // namespace kestrel::mime
