// The documented side of the command catalogue as constant data: every
// command's name, description, version flags, parameters and error codes, in
// catalogue order, and the one text of each command error code. The
// registration (catalogue.cc) turns these records into descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrel::commands {

enum class Direction : int32_t { kIn = 0, kOut = 1 };

struct ParameterText {
  std::u16string_view name;  // registered form; the first unit is lower-cased when published
  Direction direction;
  bool optional;
  std::u16string_view defaultValue;
  std::u16string_view values;
  bool filespec;
  std::u16string_view description;
};

struct CommandText {
  std::u16string_view name;  // registered form ("AuthPswd")
  std::u16string_view description;
  std::u16string_view added;
  std::u16string_view deprecated;
  std::u16string_view replacement;
  std::span<const ParameterText> parameters;
  // Registration order. The error table enumerates each bucket newest first,
  // so this order decides the order of the published error list.
  std::span<const int32_t> errors;
};

struct ErrorText {
  int32_t code;
  std::u16string_view text;
};

inline constexpr std::size_t kCatalogueSize = 32;

// The 32 commands in catalogue (registration) order.
extern const CommandText* const kCatalogueTexts[kCatalogueSize];

// The text of a command error code; empty for a code the catalogue does not define.
std::u16string_view ErrorTextOf(int32_t code);

// Catalogue entry by registered name (exact spelling), or null.
const CommandText* FindCommandSpec(std::u16string_view name);

}  // namespace kestrel::commands
