// Script lines.
#include "script.h"

#include <cstdlib>

#include "text.h"

namespace kestrel::host {
namespace {

// Turns script text into steps that can be run. ParseScript hands each line to ParseLine, which
// skips blank and comment lines, splits the rest with Tokenize and passes the tokens to
// ParseDirective when the first one starts with a colon, otherwise to ParseCall. A step reaches
// the caller only when its whole line parsed; otherwise the message names the first problem found.
// ParseScript goes on after a bad line, so one pass collects the errors of the whole script, and
// it links :repeat and :end by index.
struct Token {
  std::u16string text;
  std::size_t equals = std::u16string::npos;  // first '=' outside quotes
  std::string raw;                            // as written, for messages
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Counting '\r' as blank lets a line that still carries a Windows line end parse like any other.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Quotes may open and close in the middle of a token and shield blanks and '=': a="b c"d gives the
// text a=b cd with equals at 1, while raw keeps the quotes.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    Token token;
    const std::size_t start = i;
    std::string plain;  // unquoted bytes waiting for conversion
    // Bytes are converted in runs, since a UTF-8 character may span several bytes and would break
    // if they were converted one at a time.
    auto flush = [&] {
      token.text += FromUtf8(plain);
      plain.clear();
    };
    while (i < line.size() && !IsBlank(line[i])) {
      if (line[i] != '"') {
        if (line[i] == '=' && token.equals == std::u16string::npos) {
          // The pending bytes are converted first because equals is an index into the UTF-16 text,
          // not into the line: in é=1 it is 1, although '=' is the third byte.
          flush();
          token.equals = token.text.size();
        }
        plain += line[i++];
        continue;
      }
      flush();
      ++i;  // opening quote
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          plain += c;
          continue;
        }
        // A backslash at the very end leaves the quote open, so it is reported as an unterminated
        // quotation mark.
        if (i >= line.size()) break;
        char e = line[i++];
        switch (e) {
          case 'n':
            plain += '\n';
            break;
          case 'r':
            plain += '\r';
            break;
          case 't':
            plain += '\t';
            break;
          case '"':
            plain += '"';
            break;
          case '\\':
            plain += '\\';
            break;
          case 'u': {
            int value = 0;
            for (int k = 0; k < 4; ++k) {
              int d = i < line.size() ? HexDigit(line[i]) : -1;
              if (d < 0) {
                *error = "\\u must be followed by four hexadecimal digits";
                return false;
              }
              value = value * 16 + d;
              ++i;
            }
            // The code unit goes straight into the text, so the bytes before it must be converted
            // first to keep the order. A character above U+FFFF takes two escapes, one per
            // surrogate.
            flush();
            token.text += static_cast<char16_t>(value);
            break;
          }
          default:
            *error =
                std::string("unknown escape \\") + e + " (use \\n \\r \\t \\\" \\\\ or \\uXXXX)";
            return false;
        }
      }
      if (!closed) {
        *error = "unterminated quotation mark";
        return false;
      }
      flush();
    }
    flush();
    token.raw = std::string(line.substr(start, i - start));
    tokens->push_back(std::move(token));
  }
  return true;
}

// Looks at the token as written, so a sign or quotes make it fail. The limit of nine digits keeps
// the largest value, 999999999, within a 32-bit int.
bool ParseNumber(const Token& token, int* out) {
  if (token.raw.empty() || token.raw.size() > 9) return false;
  for (char c : token.raw) {
    if (c < '0' || c > '9') return false;
  }
  *out = std::atoi(token.raw.c_str());
  return true;
}

// Splits at the first '=' outside quotes: a=b=c gives a and b=c, and a= gives an empty value. An
// empty name is refused.
bool ParsePair(const Token& token, std::pair<std::u16string, std::u16string>* pair) {
  if (token.equals == std::u16string::npos || token.equals == 0) return false;
  pair->first = token.text.substr(0, token.equals);
  pair->second = token.text.substr(token.equals + 1);
  return true;
}

bool ParseCall(const std::vector<Token>& tokens, Step* step, std::string* error) {
  std::u16string target = tokens[0].text;
  if (!target.empty() && target[0] == u'&') {
    step->async = true;
    target.erase(0, 1);
  }
  std::size_t dot = target.find(u'.');
  // The runner puts a comma between the target and the packed arguments, so a comma inside the
  // target would blur where it ends.
  if (dot == std::u16string::npos || dot == 0 || dot + 1 == target.size() ||
      target.find(u',') != std::u16string::npos) {
    *error =
        "expected ALIAS.COMMAND (for example web.host host=example.org) or a directive "
        "such as :load web, got '" +
        tokens[0].raw + "'";
    return false;
  }
  step->target = target;
  bool haveReturn = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    // Tested on the raw token, so a quoted arrow does not count, and before ParsePair, so ->a=b
    // names the variable a=b.
    if (token.raw.rfind("->", 0) == 0) {
      if (haveReturn) {
        *error = "the return variable is given twice ('" + token.raw + "')";
        return false;
      }
      haveReturn = true;
      step->returnVariable = token.text.substr(2);
      continue;
    }
    std::pair<std::u16string, std::u16string> pair;
    if (!ParsePair(token, &pair)) {
      *error = "expected NAME=VALUE or ->VARIABLE, got '" + token.raw + "'";
      return false;
    }
    step->arguments.push_back(std::move(pair));
  }
  // A bare -> counts as given and leaves the variable empty; the runner then cannot track the call
  // and waits for quiet instead.
  if (step->async && !haveReturn) step->returnVariable = kDefaultReturnVariable;
  return true;
}

// The kind may be set before the arguments are checked, because ParseLine drops the step when this
// returns false.
bool ParseDirective(std::string_view line, const std::vector<Token>& tokens, Step* step,
                    std::string* error) {
  const std::string& name = tokens[0].raw;
  const std::size_t args = tokens.size() - 1;
  auto want = [&](std::size_t count, const char* usage) {
    if (args == count) return true;
    *error = std::string("expected ") + usage;
    return false;
  };
  if (name == ":load" || name == ":unload") {
    step->kind = name == ":load" ? StepKind::kLoad : StepKind::kUnload;
    if (!want(1, (name + " ALIAS").c_str())) return false;
    step->name = tokens[1].text;
    return true;
  }
  if (name == ":get") {
    step->kind = StepKind::kGet;
    if (!want(1, ":get KEY (for example :get Plugin_Version)")) return false;
    step->name = tokens[1].text;
    return true;
  }
  if (name == ":set") {
    step->kind = StepKind::kSet;
    if (!want(2, ":set KEY VALUE (quote a VALUE that holds blanks)")) return false;
    step->name = tokens[1].text;
    step->value = tokens[2].text;
    return true;
  }
  if (name == ":moniker") {
    step->kind = StepKind::kMoniker;
    if (args == 0) {
      *error = "expected :moniker NAME=PATH ...";
      return false;
    }
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      std::pair<std::u16string, std::u16string> pair;
      if (!ParsePair(tokens[i], &pair)) {
        *error = "expected NAME=PATH, got '" + tokens[i].raw + "'";
        return false;
      }
      step->pairs.push_back(std::move(pair));
    }
    return true;
  }
  struct Bare {
    const char* name;
    StepKind kind;
  };
  for (Bare bare :
       {Bare{":commands", StepKind::kCommands}, Bare{":manifest", StepKind::kManifest},
        Bare{":properties", StepKind::kProperties}, Bare{":aliases", StepKind::kAliases}}) {
    if (name == bare.name) {
      step->kind = bare.kind;
      return want(0, (name + " without arguments").c_str());
    }
  }
  if (name == ":wait" || name == ":sleep") {
    const bool wait = name == ":wait";
    step->kind = wait ? StepKind::kWait : StepKind::kSleep;
    // Only :wait can keep this default; :sleep without a number is refused below.
    step->milliseconds = kDefaultWaitMilliseconds;
    if (wait && args == 0) return true;
    const char* usage = wait ? ":wait [MILLISECONDS]" : ":sleep MILLISECONDS";
    if (!want(1, usage)) return false;
    if (!ParseNumber(tokens[1], &step->milliseconds)) {
      *error = std::string("expected ") + usage + ", got '" + tokens[1].raw + "'";
      return false;
    }
    return true;
  }
  if (name == ":repeat") {
    step->kind = StepKind::kRepeat;
    if (!want(1, ":repeat COUNT")) return false;
    if (!ParseNumber(tokens[1], &step->count)) {
      *error = "expected :repeat COUNT, got '" + tokens[1].raw + "'";
      return false;
    }
    return true;
  }
  if (name == ":end") {
    step->kind = StepKind::kEnd;
    return want(0, ":end without arguments");
  }
  if (name == ":echo") {
    step->kind = StepKind::kEcho;
    // The text is cut from the line instead of the tokens, which keeps inner blanks, quotes and
    // backslashes as written. Quotes must still balance, since ParseLine has tokenized the line
    // before.
    std::size_t at = line.find(":echo") + 5;
    while (at < line.size() && IsBlank(line[at])) ++at;
    step->value = FromUtf8(line.substr(at));
    return true;
  }
  *error = "unknown directive '" + name +
           "' (expected :load, :unload, :get, :set, :moniker, :commands, :manifest, "
           ":properties, :aliases, :wait, :sleep, :echo, :repeat or :end)";
  return false;
}

}  // namespace

bool ParseLine(std::string_view line, int number, std::optional<Step>* step, std::string* error) {
  step->reset();
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  // A '#' starts a comment only as the first character that is not blank; further on it belongs to
  // a token.
  if (first == line.size() || line[first] == '#') return true;
  std::vector<Token> tokens;
  if (!Tokenize(line, &tokens, error)) return false;
  Step parsed;
  parsed.line = number;
  parsed.source = std::string(line.substr(first));
  while (!parsed.source.empty() && IsBlank(parsed.source.back())) parsed.source.pop_back();
  // The line is known to hold something other than blanks, so there is a first token and its raw
  // text is not empty.
  const bool ok = tokens[0].raw[0] == ':' ? ParseDirective(line, tokens, &parsed, error)
                                          : ParseCall(tokens, &parsed, error);
  if (ok) *step = std::move(parsed);
  return ok;
}

}  // namespace kestrel::host

namespace kestrel::host {

bool ParseScript(const std::vector<ScriptLine>& lines, std::vector<Step>* steps,
                 std::vector<std::string>* errors) {
  // The caller's list may already hold messages, so only those added here decide the result.
  const std::size_t errorsBefore = errors->size();
  struct Open {
    // An index, not a pointer, because steps may move its elements as it grows.
    std::size_t step;
    const ScriptLine* line;
  };
  std::vector<Open> open;  // :repeat steps waiting for their :end
  for (const ScriptLine& line : lines) {
    std::optional<Step> step;
    std::string error;
    if (!ParseLine(line.text, line.number, &step, &error)) {
      errors->push_back(line.origin + ": " + error);
      continue;
    }
    if (!step) continue;
    // Taken before the push below, so the size is the index this :repeat is about to get.
    if (step->kind == StepKind::kRepeat) open.push_back(Open{steps->size(), &line});
    if (step->kind == StepKind::kEnd) {
      if (open.empty()) {
        errors->push_back(line.origin + ": :end without a :repeat before it");
        continue;
      }
      // The :end closes the innermost open block. With :repeat at 0, a call at 1 and :end at 2,
      // the :end gets match 0 and the :repeat gets match 2; RunAll jumps by these indexes.
      step->match = open.back().step;
      (*steps)[open.back().step].match = steps->size();
      open.pop_back();
    }
    steps->push_back(std::move(*step));
  }
  for (const Open& o : open) {
    errors->push_back(o.line->origin + ": :repeat without an :end after it");
  }
  return errors->size() == errorsBefore;
}

}  // namespace kestrel::host
