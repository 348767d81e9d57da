// WideTextList: a queue of texts, filled at the back and drained at the front.
#ifndef KESTREL_SUPPORT_WIDE_TEXT_LIST_H_
#define KESTREL_SUPPORT_WIDE_TEXT_LIST_H_

#include <memory>

#include "support/wide_text.h"

namespace kestrel {

class WideTextList {
 public:
  WideTextList() = default;
  WideTextList(const WideTextList&) = delete;
  WideTextList& operator=(const WideTextList&) = delete;
  WideTextList(WideTextList&& other) noexcept;
  WideTextList& operator=(WideTextList&& other) noexcept;
  ~WideTextList() { Clear(); }

  // Adds a copy of `text` (or takes it over) at the back.
  void Append(const WideText& text);
  void Append(WideText&& text);
  // Removes the first text and returns it; an empty list gives an empty text.
  WideText TakeFront();
  // Removes every text.
  void Clear();
  int Count() const { return count_; }

 private:
  struct Node {
    WideText text;
    std::unique_ptr<Node> next;
    Node* previous = nullptr;
  };

  std::unique_ptr<Node> first_;
  Node* last_ = nullptr;
  int count_ = 0;
};

}  // namespace kestrel

#endif  // KESTREL_SUPPORT_WIDE_TEXT_LIST_H_
