// Window layer: the channel that carries notification messages to the host.
//
// A window is the number of a connected stream socket in this process (the
// host's end of, say, a socketpair). Sending one copy-data message writes one
// frame: four 32-bit little-endian numbers (message 0x4A, wParam 0, dwData 0,
// cbData), then cbData bytes of UTF-16LE payload; then it waits for the
// host's 4-byte answer, which stands for the return of the message.
//
// A frame is always written whole and answered before the next one is
// written, however slowly the host reads or answers. Only a cancel (the
// library unloading) limits the waits; a frame or an answer abandoned then
// ends the channel (its writing side is shut down), so the host sees the end
// of the stream, never a frame cut short.
//
// A window is named once (NameWindow), when the host sets it; what the number
// stood for then is remembered. A message to a window that is 0, negative, not
// open, not a socket or no longer the thing it was named for (its number
// closed and reused) is lost without a byte written.
#ifndef KESTREL_PLATFORM_WINDOW_H_
#define KESTREL_PLATFORM_WINDOW_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kestrel::platform {

// A window as the host named it.
struct Window {
  std::int32_t number = 0;
  // What the number referred to when named (a platform detail; all 0: never
  // a window, every message is lost).
  std::uint64_t identity[2] = {0, 0};
};

// Remembers what `number` refers to now.
Window NameWindow(std::int32_t number);

enum class SendOutcome {
  kAnswered,   // frame written whole and answered
  kNoWindow,   // not (or no longer) the window named: nothing written
  kFailed,     // the host hung up or the channel broke: the message is lost
  kAbandoned,  // cancelled and the host took too long: message lost, channel ended
};

// Ends the unlimited waits of senders: once raised, every wait for the host
// (room in the socket, the answer) lasts at most the limit of the send.
class CancelSignal {
 public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;
  void Raise();
  bool Raised() const;
  // What the layer's waits watch (a platform detail).
  std::intptr_t Native() const { return native_[0]; }

 private:
  std::intptr_t native_[2] = {-1, -1};
  std::atomic<bool> raised_{false};
};

struct SendLimits {
  const CancelSignal* cancel = nullptr;  // none: wait as long as the host needs
  int cancelledWaitMilliseconds = 1000;  // longest wait for the host once cancelled
};

// Sends one copy-data message (wParam 0, dwData 0) carrying `unitCount`
// UTF-16 units to `window` and waits for its answer.
SendOutcome SendCopyData(const Window& window, const char16_t* units, std::size_t unitCount,
                         const SendLimits& limits);

}  // namespace kestrel::platform

#endif  // KESTREL_PLATFORM_WINDOW_H_
