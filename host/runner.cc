// Script steps.
#include "runner.h"

#include <chrono>
#include <thread>
#include <vector>

#include "output.h"
#include "packed_list.h"
#include "sys_text.h"
#include "text.h"

namespace kestrel::host {
namespace {

using Clock = std::chrono::steady_clock;

std::string Result(std::int32_t code) {
  return "= " + std::to_string(code);
}

std::u16string Key(const std::u16string& alias) {
  std::u16string key;
  for (char16_t u : alias) key += (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
  std::size_t begin = key.find_first_not_of(u" \t\r\n\v\f");
  std::size_t end = key.find_last_not_of(u" \t\r\n\v\f");
  return begin == std::u16string::npos ? u"" : key.substr(begin, end - begin + 1);
}

}  // namespace

std::int32_t Runner::Get(const std::u16string& key, std::u16string* value) {
  SysText slot;
  std::int32_t rc = plugin_.Exports().get(key.c_str(), slot.Slot());
  if (value != nullptr) *value = slot.Text();
  return rc;
}

std::int32_t Runner::Set(const std::u16string& key, const std::u16string& value) {
  SysText text(value);
  return plugin_.Exports().set(key.c_str(), text.Get());
}

void Runner::Connect() {
  Set(u"Plugin_Window", Decimal(window_.WindowValue()));
}

void Runner::Call(const Step& step) {
  std::vector<std::u16string> items{step.returnVariable};
  for (const auto& [name, value] : step.arguments) {
    items.push_back(name);
    items.push_back(value);
  }
  SysText request(step.target + u"," + Pack(items));
  if (step.async) {
    // Dispatch reports every outcome, even a failed start, to the return
    // variable, after the call's outputs; an empty one hears nothing.
    // A return variable that is also given as an argument may receive an
    // output first, so its first report does not say the call has ended.
    bool ambiguous = step.returnVariable.empty();
    for (const auto& argument : step.arguments) ambiguous |= argument.second == step.returnVariable;
    if (ambiguous) {
      ++untracked_;
    } else {
      returns_.Expect(step.returnVariable);
    }
    PrintLine(Result(plugin_.Exports().dispatch(request.Get())));
    return;
  }
  SysText reply;
  std::int32_t code = plugin_.Exports().dispatchSync(request.Get(), reply.Slot());
  PrintLine(Result(code));
  if (reply.Get() == nullptr) return;
  std::vector<std::u16string> pairs;
  if (!Unpack(reply.Text(), 0, &pairs) || pairs.size() % 2 != 0) {
    PrintLine("  malformed reply " + Quoted(reply.Text()));
    return;
  }
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    PrintLine("  " + ToUtf8(pairs[i]) + " = " + Quoted(pairs[i + 1]));
  }
}

bool Runner::WaitIdle(int milliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  if (!returns_.AwaitAll(deadline)) return false;
  // A worker leaves the pending count just after its result is queued, so
  // the count is looked at again at once for a moment (giving the CPU to
  // the worker in between: a sleep, even a short one, lasts longer than the
  // worker needs), then in short steps. Notifications of calls without a
  // return variable may be on their way after the queue is empty: for those
  // the window must also have been quiet for a moment.
  constexpr auto kQuiet = std::chrono::milliseconds(5);
  constexpr auto kLookAgain = std::chrono::microseconds(200);
  const bool needQuiet = untracked_ > 0;
  std::uint64_t seen = window_.Received();
  Clock::time_point quietSince = Clock::now();
  const Clock::time_point lookAgainUntil = quietSince + kLookAgain;
  for (;;) {
    const bool idle = Get(u"Plugin_Commands_Pending", nullptr) == 0 &&
                      Get(u"Plugin_Messages_Pending", nullptr) == 0;
    const std::uint64_t now = window_.Received();
    if (now != seen || !idle) {
      seen = now;
      quietSince = Clock::now();
    }
    if (idle && (!needQuiet || Clock::now() - quietSince >= kQuiet)) {
      untracked_ = 0;
      return true;
    }
    const Clock::time_point at = Clock::now();
    if (at >= deadline) return false;
    if (!needQuiet && at < lookAgainUntil) {
      std::this_thread::yield();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(needQuiet ? 1000 : 100));
  }
}

void Runner::RunAll(const std::vector<Step>& steps) {
  std::vector<int> left;  // passes still to run of each open :repeat, innermost last
  for (std::size_t at = 0; at < steps.size(); ++at) {
    const Step& step = steps[at];
    if (step.kind == StepKind::kRepeat) {
      PrintLine("> " + step.source);
      if (step.count == 0) {
        at = step.match - 1;  // straight to the :end
        left.push_back(1);
      } else {
        left.push_back(step.count);
      }
    } else if (step.kind == StepKind::kEnd) {
      if (--left.back() > 0) {
        at = step.match;  // the first step of the block comes next
      } else {
        left.pop_back();
        PrintLine("> " + step.source);
      }
    } else {
      Run(step);
    }
  }
}

void Runner::Run(const Step& step) {
  PrintLine("> " + step.source);
  switch (step.kind) {
    case StepKind::kCall:
      Call(step);
      break;
    case StepKind::kLoad: {
      std::int32_t rc = plugin_.Exports().onLoad(step.name.c_str());
      if (rc == 0) loaded_.insert(Key(step.name));
      PrintLine(Result(rc));
      break;
    }
    case StepKind::kUnload: {
      std::int32_t rc = plugin_.Exports().onUnload(step.name.c_str());
      loaded_.erase(Key(step.name));
      PrintLine(Result(rc));
      break;
    }
    case StepKind::kGet: {
      std::u16string value;
      std::int32_t rc = Get(step.name, &value);
      PrintLine(Result(rc) + " " + Quoted(value));
      break;
    }
    case StepKind::kSet:
      PrintLine(Result(Set(step.name, step.value)));
      break;
    case StepKind::kMoniker: {
      std::vector<std::u16string> items;
      for (const auto& [name, path] : step.pairs) {
        items.push_back(name);
        items.push_back(path);
      }
      PrintLine(Result(Set(u"Plugin_Moniker", Pack(items))));
      break;
    }
    case StepKind::kCommands: {
      std::u16string list;
      PrintLine(Result(Get(u"Plugin_Commands", &list)));
      std::size_t start = 0;
      while (!list.empty() && start <= list.size()) {
        std::size_t comma = list.find(u',', start);
        if (comma == std::u16string::npos) comma = list.size();
        PrintLine("  " + ToUtf8(list.substr(start, comma - start)));
        start = comma + 1;
      }
      break;
    }
    case StepKind::kManifest: {
      std::u16string manifest;
      PrintLine(Result(Get(u"Plugin_Manifest", &manifest)));
      std::string text = ToUtf8(manifest);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      PrintLine(text);
      break;
    }
    case StepKind::kProperties:
      for (const char16_t* key : {u"Plugin_Name", u"Plugin_Version", u"Plugin_Author",
                                  u"Plugin_Description", u"Min_Kestrel_Ver"}) {
        std::u16string value;
        std::int32_t rc = Get(key, &value);
        PrintLine("  " + ToUtf8(key) + " = " + Quoted(value) + (rc != 0 ? " (unknown)" : ""));
      }
      break;
    case StepKind::kAliases: {
      std::u16string aliases;
      std::int32_t rc = Get(u"Plugin_Aliases", &aliases);
      PrintLine(Result(rc) + " " + Quoted(aliases));
      break;
    }
    case StepKind::kWait:
      if (WaitIdle(step.milliseconds)) {
        PrintLine("= idle");
      } else {
        PrintLine("= still busy after " + std::to_string(step.milliseconds) + " ms (commands " +
                  std::to_string(Get(u"Plugin_Commands_Pending", nullptr)) + ", messages " +
                  std::to_string(Get(u"Plugin_Messages_Pending", nullptr)) + ")");
      }
      break;
    case StepKind::kSleep:
      std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
      break;
    case StepKind::kEcho:
      PrintLine(ToUtf8(step.value));
      break;
    case StepKind::kRepeat:
    case StepKind::kEnd:
      break;  // RunAll runs the blocks
  }
}

void Runner::Finish() {
  for (const std::u16string& alias : loaded_) plugin_.Exports().onUnload(alias.c_str());
  loaded_.clear();
  WaitIdle(5000);
}

}  // namespace kestrel::host
