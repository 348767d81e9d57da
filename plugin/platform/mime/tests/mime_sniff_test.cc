// Content-type sniffing of a few kinds of files.
#include "platform/mime/mime_sniff.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace kestrel::mime {
namespace {

// Checks which evidence wins when a type is chosen: specific bytes first, then the extension, then
// the generic answers. The tests go through the sniffer with data in memory, the extension table
// alone, and a real file in a temporary folder. Png supplies the image bytes for the first and the
// last.
std::string Png() {
  // The explicit length keeps the zero bytes: 8 of signature, 4 of chunk length, 4 of chunk name
  // and 13 of header fields make 29.
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29);
}

TEST(MimeSniffTest, BytesDecideAndTheExtensionHelpsWhereTheyDoNot) {
  // Counted by hand, as the zero at index 5 would otherwise end the string.
  const std::string binary("\x01\x02\x03\xff\xfe\x00\x10\x80\x81\x82\x00\x00\x07", 13);
  struct Case {
    const char* name;
    std::string data;
    const char* type;
  } cases[] = {
      {"image.dat", Png(), "image/png"},
      {"anim.txt", "GIF89a\x10\x00\x10\x00\x80\x00\x00", "image/gif"},
      {"doc", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", "application/pdf"},
      {"page.bin", "<!DOCTYPE html>\n<html><head><title>t</title></head><body>hi</body></html>\n",
       "text/html"},
      {"style.css", "body is plain text here\n", "text/css"},
      {"notes.unknownext", "just some words\n", "text/plain"},
      {"notes", "just some words\n", "text/plain"},
      {"data.bin", binary, "application/octet-stream"},
      {"C:\\pictures\\PHOTO.JPG", binary, "image/jpeg"},
      {"empty.txt", "", "text/plain"},
      {"empty", "", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SniffMimeType(c.name, c.data), c.type) << c.name;
  }
}

TEST(MimeSniffTest, ExtensionTable) {
  EXPECT_EQ(TypeForExtension("/a/b/clip.MP3"), "audio/mpeg");
  // Without the query cut the extension would be "png?size=1", which is not in the table.
  EXPECT_EQ(TypeForExtension("http://host/x/a.png?size=1"), "image/png");
  EXPECT_EQ(TypeForExtension("dir.d/noext"), "");
  EXPECT_EQ(TypeForExtension("trailing."), "");
  EXPECT_EQ(TypeForExtension("movie.swf"), "application/x-shockwave-flash");
}

TEST(MimeSniffTest, SniffsAFileByItsFirstBytes) {
  // A writable array, because mkdtemp replaces the X's in place.
  char folder[] = "/tmp/kestrel-mime-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/upload.dat";
  {
    // The stream's scope ends before the sniff, so the data is flushed and the file closed by
    // then.
    std::ofstream out(path, std::ios::binary);
    // 200,029 bytes in all, well past kSniffBytes, so the read has to stop at its limit.
    out << Png() << std::string(200000, 'x');
  }
  // "dat" is not in the table, so this answer has to come from the bytes.
  EXPECT_EQ(SniffFileMimeType(path), "image/png");
  // A file that cannot be read is judged by its name.
  EXPECT_EQ(SniffFileMimeType(std::string(folder) + "/missing.gif"), "image/gif");
  EXPECT_EQ(SniffFileMimeType(std::string(folder) + "/missing"), "application/octet-stream");
  ::unlink(path.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace kestrel::mime
