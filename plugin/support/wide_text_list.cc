// WideTextList: a doubly linked queue of owned texts.
#include "support/wide_text_list.h"

#include <utility>

namespace kestrel {

WideTextList::WideTextList(WideTextList&& other) noexcept
    : first_(std::move(other.first_)),
      last_(std::exchange(other.last_, nullptr)),
      count_(std::exchange(other.count_, 0)) {}

WideTextList& WideTextList::operator=(WideTextList&& other) noexcept {
  if (this != &other) {
    Clear();
    first_ = std::move(other.first_);
    last_ = std::exchange(other.last_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

void WideTextList::Append(const WideText& text) {
  Append(WideText(text));
}

void WideTextList::Append(WideText&& text) {
  auto node = std::make_unique<Node>();
  node->text = std::move(text);
  node->previous = last_;
  Node* raw = node.get();
  if (last_ != nullptr) {
    last_->next = std::move(node);
  } else {
    first_ = std::move(node);
  }
  last_ = raw;
  ++count_;
}

WideText WideTextList::TakeFront() {
  if (!first_) return WideText();
  std::unique_ptr<Node> node = std::move(first_);
  first_ = std::move(node->next);
  if (first_) {
    first_->previous = nullptr;
  } else {
    last_ = nullptr;
  }
  --count_;
  return std::move(node->text);
}

// Front to back, one node at a time, so that a long list never unwinds a deep
// chain of owning pointers recursively.
void WideTextList::Clear() {
  while (first_) {
    std::unique_ptr<Node> node = std::move(first_);
    first_ = std::move(node->next);
  }
  last_ = nullptr;
  count_ = 0;
}

}  // namespace kestrel
