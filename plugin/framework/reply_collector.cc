// Reply of a synchronous call.
#include "framework/reply_collector.h"

#include <set>
#include <string>

#include "support/text_list.h"

namespace kestrel {

void ReplyCollector::Append(const WideText& variable, const WideText& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.emplace_back(variable, text);
}

WideText ReplyCollector::BuildReply() {
  std::vector<std::pair<WideText, WideText>> records;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping under the lock empties the collector in one step, so a concurrent Append lands
    // either in this reply or in the next, and packing runs unlocked.
    records.swap(records_);
  }
  // Pointers into `records`, newest first, each variable once.
  std::vector<const WideText*> items;
  items.reserve(2 * records.size());
  std::set<std::u16string_view> seen;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const auto& [variable, text] = *it;
    // Walking backwards, the first sighting of a name is its latest report: v=a, w=c, v=b packs as
    // v, b, w, c.
    if (!seen.insert(variable.View()).second) continue;
    items.push_back(&variable);
    items.push_back(&text);
  }
  return PackTextList(items);
}

}  // namespace kestrel
