// ReplyCollector: the reports of one synchronous call, in order of arrival,
// and the reply text built from them.
#ifndef KESTREL_FRAMEWORK_REPLY_COLLECTOR_H_
#define KESTREL_FRAMEWORK_REPLY_COLLECTOR_H_

#include <mutex>
#include <utility>
#include <vector>

#include "support/wide_text.h"

namespace kestrel {

class ReplyCollector {
 public:
  void Append(const WideText& variable, const WideText& text);

  // A packed list of name/value pairs: each variable once (names compared
  // exactly) with its last text, newest report first. Empties the collector.
  WideText BuildReply();

 private:
  std::mutex mutex_;
  std::vector<std::pair<WideText, WideText>> records_;
};

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_REPLY_COLLECTOR_H_
