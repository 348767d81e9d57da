// Reply of a synchronous call.
#include "framework/reply_collector.h"

#include <set>
#include <string>

#include "framework/decimal.h"

namespace kestrel {

void ReplyCollector::Append(const WideText& variable, const WideText& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.emplace_back(variable, text);
}

WideText ReplyCollector::BuildReply() {
  std::vector<std::pair<WideText, WideText>> records;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records.swap(records_);
  }
  WideText body;
  std::int32_t pairs = 0;
  std::set<std::u16string_view> seen;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const auto& [variable, text] = *it;
    if (!seen.insert(variable.View()).second) continue;
    AppendField10(body, variable.Length());
    body.Append(variable);
    AppendField10(body, text.Length());
    body.Append(text);
    ++pairs;
  }
  WideText reply;
  AppendField10(reply, 2 * pairs);
  reply.Append(body);
  return reply;
}

}  // namespace kestrel
