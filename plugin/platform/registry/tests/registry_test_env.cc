#include "registry_test_env.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrel::testing {
namespace {

// Code points of UTF-8 text (the tests' own, well-formed input).
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-reg-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string file = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}

void EnvGuard::Remember(const std::string& name) {
  for (const auto& entry : saved_) {
    if (entry.first == name) return;
  }
  const char* old = ::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void EnvGuard::Set(const std::string& name, const std::string& value) {
  Remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::Unset(const std::string& name) {
  Remember(name);
  ::unsetenv(name.c_str());
}

EnvGuard::~EnvGuard() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

std::vector<uint8_t> AsUtf8(const std::string& text, bool bom) {
  std::vector<uint8_t> out;
  out.reserve(text.size() + 3);
  if (bom) {
    for (uint8_t b : {0xEF, 0xBB, 0xBF}) out.push_back(b);
  }
  for (char ch : text) out.push_back(static_cast<uint8_t>(ch));
  return out;
}

std::vector<uint8_t> AsUtf16Le(const std::string& text) {
  std::vector<uint8_t> out = {0xFF, 0xFE};
  for (char32_t cp : CodePoints(text)) {
    auto unit = [&out](char32_t u) {
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    };
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::vector<uint8_t> AsWindows1252(const std::string& text) {
  std::vector<uint8_t> out;
  for (char32_t cp : CodePoints(text)) {
    if (cp == 0x20AC) {
      out.push_back(0x80);
    } else if (cp < 0x100 && (cp < 0x80 || cp >= 0xA0)) {
      out.push_back(static_cast<uint8_t>(cp));
    } else {
      throw std::runtime_error("no Windows-1252 form in the test encoder");
    }
  }
  return out;
}

}  // namespace kestrel::testing
