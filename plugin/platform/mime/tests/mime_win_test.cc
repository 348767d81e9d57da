// Content types from urlmon's FindMimeFromData. Where Wine answers
// differently from Windows, the test says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/mime/mime_sniff.h"

namespace kestrel::mime {
namespace {

// Runs the urlmon sniffer on data in memory, then on a real file and a missing one in the
// temporary folder. The expected types are those Wine gives, so the PNG cases depend on the system
// the test runs on.
std::string Png() {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29);
}

TEST(MimeWindows, BytesAndNames) {
  struct Case {
    const char* name;
    std::string data;
    const char* type;
  } cases[] = {
      // Wine's urlmon names PNG "image/x-png" (current Windows says "image/png").
      {"image.dat", Png(), "image/x-png"},
      {"anim.dat", "GIF89a\x10\x00\x10\x00\x80\x00\x00", "image/gif"},
      {"doc.dat", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n", "application/pdf"},
      {"page.dat", "<html><head><title>t</title></head><body>hi</body></html>\n", "text/html"},
      {"notes.txt", "just some words\n", "text/plain"},
      {"data.bin", std::string("\x01\x02\x03\xff\xfe\x00\x10\x80", 8), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SniffMimeType(c.name, c.data), c.type) << c.name;
  }
}

TEST(MimeWindows, AFileByItsFirstBytesAndAMissingOneByItsName) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  char utf8[MAX_PATH * 4];
  // Length -1 converts the terminator too, so utf8 is a complete C string. UTF-8 needs at most
  // three bytes per UTF-16 unit, so four per unit is enough room.
  WideCharToMultiByte(CP_UTF8, 0, base, -1, utf8, sizeof utf8, nullptr, nullptr);
  // The two escaped bytes are one accented letter in UTF-8, so the file opens only if the path is
  // widened as UTF-8.
  const std::string path = std::string(utf8) + "kestrel-upload-\xc3\xa9.dat";
  {
    wchar_t wide[MAX_PATH * 2];
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH * 2);
    std::ofstream out(wide, std::ios::binary);
    // 100,029 bytes, more than the sniffer reads.
    out << Png() << std::string(100000, 'x');
  }
  EXPECT_EQ(SniffFileMimeType(path), "image/x-png");  // Wine's name, as above
  // No bytes are available here, so "zip" in the name is the only evidence.
  EXPECT_EQ(SniffFileMimeType(std::string(utf8) + "kestrel-missing.zip"), "application/zip")
      << "an unreadable file is judged by its name";
}

}  // namespace
}  // namespace kestrel::mime
