// WideText::Format: printf-style formatting straight into UTF-16, without a
// length limit. Numbers go through the C library's snprintf (their output is
// ASCII); strings and characters are copied as UTF-16 so that no conversion
// through a narrow encoding loses anything.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/codepage/codepage.h"
#include "support/wide_text.h"

namespace kestrel {
namespace {

// The length modifier of a directive. A modifier that a conversion has no case for falls back to
// its default, so "%wd" reads a plain int.
enum class Size {
  kDefault,
  kChar,
  kShort,
  kLong,
  kLongLong,
  kLongDouble,
  kSizeT,
  kIntMax,
  kPtrDiff,
  kWide
};

// One parsed directive. The flags go to snprintf as written, while Pad looks only at `left`, so a
// minus sign is recorded in both places. The width is never negative.
struct Directive {
  std::string flags;  // of "-+ #0"
  int width = 0;
  bool left = false;
  int precision = -1;  // -1: none
  Size size = Size::kDefault;
};

bool IsDigit(char16_t u) {
  return u >= u'0' && u <= u'9';
}

// Reads a decimal number, saturating at INT_MAX.
int ReadNumber(const char16_t*& p) {
  // Clamping after each digit keeps the next step, at most INT_MAX * 10 + 9, far inside long long.
  // Without digits the result is 0 and `p` stays put, so "%.f" means precision 0.
  long long value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + (*p - u'0');
    if (value > INT_MAX) value = INT_MAX;
    ++p;
  }
  return static_cast<int>(value);
}

// Good for a single Run, which moves the output away. The argument list is held by pointer because
// the methods take turns reading from it and each must continue where the last one stopped.
class Formatter {
 public:
  explicit Formatter(va_list* args) : args_(args) {}

  std::u16string Run(const char16_t* format) {
    const char16_t* p = format;
    while (*p != 0) {
      if (*p != u'%') {
        const char16_t* run = p;
        while (*p != 0 && *p != u'%') ++p;
        out_.append(run, static_cast<std::size_t>(p - run));
        continue;
      }
      p = Convert(p);
    }
    return std::move(out_);
  }

 private:
  // Handles the directive at `start` (a "%"); returns where the text goes on.
  const char16_t* Convert(const char16_t* start) {
    // The parts are read in the fixed order flags, width, precision, size, conversion. Arguments
    // follow the same order: "%*.*f" takes the width, then the precision, then the double.
    const char16_t* p = start + 1;
    Directive d;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (*p == u'-') d.left = true;
      d.flags.push_back(static_cast<char>(*p));
      ++p;
    }
    if (*p == u'*') {
      int w = va_arg(*args_, int);
      // A negative width argument means left alignment: -8 becomes width 8 with a minus flag.
      // INT_MIN has no positive counterpart, so it is replaced by INT_MAX instead of being
      // negated.
      if (w < 0) {
        d.left = true;
        d.flags.push_back('-');
        w = w == INT_MIN ? INT_MAX : -w;
      }
      d.width = w;
      ++p;
    } else {
      d.width = ReadNumber(p);
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        int prec = va_arg(*args_, int);
        d.precision = prec < 0 ? -1 : prec;
        ++p;
      } else {
        d.precision = ReadNumber(p);
      }
    }
    p = ReadSize(p, d);
    char16_t conversion = *p;
    // The format ended inside the directive, as in "50%". `p` must stay on the terminator, since
    // stepping over it would send the loop in Run past the end of the format.
    if (conversion == 0) return CopyLiterally(start, p);
    ++p;
    switch (conversion) {
      case u'%':
        out_.push_back(u'%');
        break;
      case u'd':
      case u'i':
        Signed(d, static_cast<char>(conversion));
        break;
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        Unsigned(d, static_cast<char>(conversion));
        break;
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        Floating(d, static_cast<char>(conversion));
        break;
      case u'p':
        Narrow(d, "p", va_arg(*args_, void*));
        break;
      case u'c':
        Character(d, d.size == Size::kShort);
        break;
      case u'C':
        Character(d, true);
        break;
      case u's':
        String(d, d.size == Size::kShort);
        break;
      case u'S':
        // The capital form is ANSI unless l or w asks for UTF-16, so "%S" and "%hS" read bytes
        // while "%lS" and "%wS" read units.
        String(d, d.size != Size::kLong && d.size != Size::kWide);
        break;
      default:  // %n and anything unknown: shown as written, no argument used
        // `p` is already behind the unknown letter, so "%5y" comes out whole and scanning resumes
        // after the y.
        return CopyLiterally(start, p);
    }
    return p;
  }

  const char16_t* CopyLiterally(const char16_t* start, const char16_t* end) {
    out_.append(start, static_cast<std::size_t>(end - start));
    return end;
  }

  static const char16_t* ReadSize(const char16_t* p, Directive& d) {
    switch (*p) {
      case u'h':
        // Looking one unit ahead stays within the format: the current unit is not the terminator,
        // so the next one is at worst the terminator itself.
        if (p[1] == u'h') {
          d.size = Size::kChar;
          return p + 2;
        }
        d.size = Size::kShort;
        return p + 1;
      case u'l':
        if (p[1] == u'l') {
          d.size = Size::kLongLong;
          return p + 2;
        }
        d.size = Size::kLong;
        return p + 1;
      case u'L':
        d.size = Size::kLongDouble;
        return p + 1;
      case u'z':
        d.size = Size::kSizeT;
        return p + 1;
      case u'j':
        d.size = Size::kIntMax;
        return p + 1;
      case u't':
        d.size = Size::kPtrDiff;
        return p + 1;
      case u'w':
        d.size = Size::kWide;
        return p + 1;
      default:
        return p;
    }
  }

  // Each size is fetched with its own type, then widened so that a single "ll" spec serves them
  // all. Types shorter than int arrive promoted and are cut back first: "%hhd" with 300 prints 44.
  void Signed(const Directive& d, char conversion) {
    long long v;
    switch (d.size) {
      case Size::kChar:
        v = static_cast<signed char>(va_arg(*args_, int));
        break;
      case Size::kShort:
        v = static_cast<short>(va_arg(*args_, int));
        break;
      case Size::kLong:
        v = va_arg(*args_, long);
        break;
      case Size::kLongLong:
        v = va_arg(*args_, long long);
        break;
      case Size::kSizeT:
      case Size::kPtrDiff:
        v = va_arg(*args_, std::ptrdiff_t);
        break;
      case Size::kIntMax:
        v = va_arg(*args_, std::intmax_t);
        break;
      default:
        v = va_arg(*args_, int);
        break;
    }
    const char spec[] = {'l', 'l', conversion, 0};
    Narrow(d, spec, v);
  }

  // As Signed, but widening fills with zeros: where int has 32 bits, -1 prints as "ffffffff" with
  // "%x" and as "ff" with "%hhx".
  void Unsigned(const Directive& d, char conversion) {
    unsigned long long v;
    switch (d.size) {
      case Size::kChar:
        v = static_cast<unsigned char>(va_arg(*args_, unsigned));
        break;
      case Size::kShort:
        v = static_cast<unsigned short>(va_arg(*args_, unsigned));
        break;
      case Size::kLong:
        v = va_arg(*args_, unsigned long);
        break;
      case Size::kLongLong:
        v = va_arg(*args_, unsigned long long);
        break;
      case Size::kSizeT:
      case Size::kPtrDiff:
        v = va_arg(*args_, std::size_t);
        break;
      case Size::kIntMax:
        v = va_arg(*args_, std::uintmax_t);
        break;
      default:
        v = va_arg(*args_, unsigned);
        break;
    }
    const char spec[] = {'l', 'l', conversion, 0};
    Narrow(d, spec, v);
  }

  void Floating(const Directive& d, char conversion) {
    if (d.size == Size::kLongDouble) {
      const char spec[] = {'L', conversion, 0};
      Narrow(d, spec, va_arg(*args_, long double));
    } else {
      const char spec[] = {conversion, 0};
      Narrow(d, spec, va_arg(*args_, double));
    }
  }

  // Formats one value with snprintf ("%<flags>*.*<spec>") and appends the
  // ASCII result.
  template <typename T>
  void Narrow(const Directive& d, const char* spec, T value) {
    // Width and precision travel as arguments, and snprintf takes the precision -1 as none given.
    // For "%05d" with 42 the format is "%0*.*lld", called with 5, -1 and 42, which yields "00042".
    std::string format = "%" + d.flags + "*.*" + spec;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), d.width, d.precision, value);
    if (n < 0) return;
    // snprintf returns the length the full result needs, so up to 127 characters fit beside the
    // terminator. A longer result was cut and is formatted again into a buffer of the exact size.
    if (static_cast<std::size_t>(n) < sizeof small) {
      out_.append(small, small + n);
      return;
    }
    std::string large(static_cast<std::size_t>(n) + 1, '\0');
    n = std::snprintf(large.data(), large.size(), format.c_str(), d.width, d.precision, value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (n < 0) return;
    out_.append(large.begin(), large.begin() + n);
  }

  // Called once before and once after the text; the alignment decides which of the two calls does
  // anything. Width 6 with 4 units used adds two blanks. The filler is a blank even when the 0
  // flag is given.
  void Pad(const Directive& d, std::size_t used, bool before) {
    if (d.left == before) return;
    if (static_cast<std::size_t>(d.width) > used) {
      out_.append(static_cast<std::size_t>(d.width) - used, u' ');
    }
  }

  void Character(const Directive& d, bool ansi) {
    int value = va_arg(*args_, int);
    // A byte above 127 may arrive as a negative int when it was passed from a signed char; the
    // cast brings -28 back to 228 before the lookup.
    char16_t unit = ansi ? codepage::AnsiByteToUnit(static_cast<unsigned char>(value))
                         : static_cast<char16_t>(value);
    Pad(d, 1, true);
    out_.push_back(unit);
    Pad(d, 1, false);
  }

  void String(const Directive& d, bool ansi) {
    // The limit is tested before the unit is read, so with "%.3s" at most three units are touched
    // and the string needs no terminator if it has that many.
    std::size_t limit = d.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(d.precision);
    if (ansi) {
      const char* s = va_arg(*args_, const char*);
      if (s == nullptr) s = "(null)";
      std::size_t n = 0;
      while (n < limit && s[n] != 0) ++n;
      Pad(d, n, true);
      // The output grows by one unit per byte, and the conversion then writes straight into that
      // new tail. The offset is taken after the padding, which has already lengthened the output.
      std::size_t at = out_.size();
      out_.resize(at + n);
      codepage::AnsiToWide(s, n, out_.data() + at);
      Pad(d, n, false);
    } else {
      const char16_t* s = va_arg(*args_, const char16_t*);
      if (s == nullptr) s = u"(null)";
      std::size_t n = 0;
      while (n < limit && s[n] != 0) ++n;
      Pad(d, n, true);
      out_.append(s, n);
      Pad(d, n, false);
    }
  }

  va_list* args_;
  std::u16string out_;
};

}  // namespace

WideText& WideText::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

// The result is built in a separate string and assigned only at the end, so arguments may point
// into this text's own buffer, as in t.Format(u"%s!", t.Data()).
WideText& WideText::FormatV(const char16_t* format, va_list args) {
  if (format == nullptr) {
    Clear();
    DropAnsi();
    return *this;
  }
  // On platforms where va_list is an array type, the parameter is really a pointer and its address
  // has the wrong type for Formatter. A local copy avoids that.
  va_list copy;
  va_copy(copy, args);
  std::u16string out = Formatter(&copy).Run(format);
  va_end(copy);
  // A zero unit can come from "%c" with 0: "a%cb" then leaves just "a".
  std::size_t nul = out.find(u'\0');
  if (nul != std::u16string::npos) out.resize(nul);
  // The size is checked while it is still a size_t, before the cast to int below.
  if (out.size() > sys_string_detail::kMaxUnits) throw std::bad_alloc();
  Assign(out.data(), static_cast<int>(out.size()));
  return *this;
}

// Goes through FormatV because a variadic function cannot pass its arguments on to another one
// such as Format.
WideText WideText::Formatted(const char16_t* format, ...) {
  WideText text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  return text;
}

}  // namespace kestrel
