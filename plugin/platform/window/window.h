// Window layer: the channel that carries notification messages to the host.
//
// A window is the number of a connected stream socket in this process (the
// host's end of, say, a socketpair). Sending one copy-data message writes one
// frame: four 32-bit little-endian numbers (message 0x4A, wParam 0, dwData 0,
// cbData), then cbData bytes of UTF-16LE payload; then it waits for the
// host's 4-byte answer, which stands for the return of the message.
//
// A window that is 0, negative, not open or not a socket loses the message
// (nothing is ever written to a descriptor that is not a socket); a broken
// channel loses it too, without SIGPIPE.
#ifndef KESTREL_PLATFORM_WINDOW_H_
#define KESTREL_PLATFORM_WINDOW_H_

#include <cstddef>
#include <cstdint>

namespace kestrel::platform {

enum class SendOutcome {
  kAnswered,    // frame written and answered
  kUnanswered,  // frame written, no answer within the time allowed
  kNoWindow,    // not a socket: nothing written
  kFailed,      // the channel failed or stayed blocked: message lost
  kCancelled,   // `cancel` became readable while waiting
};

struct SendLimits {
  int writeMilliseconds = 5000;   // longest wait for room in the socket
  int answerMilliseconds = 5000;  // longest wait for the answer
  int cancelDescriptor = -1;      // when readable, the wait for the answer ends
};

// Sends one copy-data message (wParam 0, dwData 0) carrying `units` UTF-16
// units to `window` and waits for its answer within `limits`.
// A frame is always written whole (a cancel does not cut it short); only the
// wait for the answer can be cancelled.
SendOutcome SendCopyData(std::int32_t window, const char16_t* units, std::size_t unitCount,
                         const SendLimits& limits);

// Waits for the answer to a frame whose wait was cancelled or timed out. A
// window that is no longer an open socket gives kFailed.
SendOutcome AwaitAnswer(std::int32_t window, const SendLimits& limits);

// A self-pipe that wakes a sender out of its waits.
class CancelSignal {
 public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;
  int Descriptor() const { return read_; }
  void Raise();

 private:
  int read_ = -1;
  int write_ = -1;
};

}  // namespace kestrel::platform

#endif  // KESTREL_PLATFORM_WINDOW_H_
