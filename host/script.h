// The script language of kestrel-host: one command or directive per line.
//
//   web.host host=example.org          run synchronously (DispatchSync)
//   &web.read ->done                   run asynchronously (Dispatch); ->VAR
//                                      names the return variable
//   web.headers headers="a: b\r\n"     values may be quoted, with \" \\ \n
//                                      \r \t and \uXXXX escapes
//   :load web   :unload web            OnLoad / OnUnload
//   :get KEY    :set KEY VALUE         Get / Set
//   :moniker NAME=PATH ...             Set Plugin_Moniker
//   :commands :manifest :properties :aliases
//   :wait [MS]  :sleep MS  :echo TEXT
//   :repeat N ... :end                 the lines between, N times (blocks nest)
//   # comment
#ifndef KESTREL_HOST_SCRIPT_H_
#define KESTREL_HOST_SCRIPT_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::host {

enum class StepKind {
  kCall,
  kLoad,
  kUnload,
  kGet,
  kSet,
  kMoniker,
  kCommands,
  kManifest,
  kProperties,
  kAliases,
  kWait,
  kSleep,
  kEcho,
  kRepeat,
  kEnd,
};

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

struct Step {
  StepKind kind = StepKind::kCall;
  int line = 0;
  std::string source;  // the line as written
  // kCall
  bool async = false;
  std::u16string target;  // ALIAS.COMMAND
  std::u16string returnVariable;
  Pairs arguments;
  // directives
  std::u16string name;    // alias or key
  std::u16string value;   // :set value, :echo text
  Pairs pairs;            // :moniker
  int milliseconds = 0;   // :wait, :sleep
  int count = 0;          // :repeat
  std::size_t match = 0;  // index of the matching :end (:repeat) or :repeat (:end)
};

// One line of a script and where it came from, for messages.
struct ScriptLine {
  std::string text;
  std::string origin;  // "argument 2" or "FILE:LINE"
  int number = 0;
};

// The return variable of an asynchronous call without ->VAR.
inline constexpr char16_t kDefaultReturnVariable[] = u"result";
// How long :wait waits when no time is given.
inline constexpr int kDefaultWaitMilliseconds = 10000;

// Parses one line. Blank and comment lines give no step. On a bad line
// returns false and a message that says what was expected.
bool ParseLine(std::string_view line, int number, std::optional<Step>* step, std::string* error);

// Parses every line and pairs each :repeat with its :end. On bad lines
// returns false with one "ORIGIN: message" per bad line; `steps` is then
// not to be run.
bool ParseScript(const std::vector<ScriptLine>& lines, std::vector<Step>* steps,
                 std::vector<std::string>* errors);

}  // namespace kestrel::host

#endif  // KESTREL_HOST_SCRIPT_H_
