// The binary interface of the HTTP plug-in, for hosts: the six exported
// functions (plain C names), the framework result codes and the layout of the
// notification messages the plug-in sends to the host window.
//
// Texts are UTF-16. "System string" arguments must be real system strings
// (sys_string.h): the plug-in reads their length prefix. Slots passed to Get
// and DispatchSync hold null or a system string the host gives up; the
// plug-in frees it with SysFreeString and stores a new string that the host
// then owns and frees.
#ifndef KESTREL_PLUGIN_API_H_
#define KESTREL_PLUGIN_API_H_

#include <cstdint>

#include "kestrel/sys_string.h"

#if defined(_WIN32)
// Exported through the library's .def file; the Windows API calling
// convention (on 32-bit x86 the callee removes its arguments).
#define KESTREL_PLUGIN_EXPORT
#define KESTREL_PLUGIN_CALL __stdcall
#elif defined(__GNUC__)
#define KESTREL_PLUGIN_EXPORT __attribute__((visibility("default")))
#define KESTREL_PLUGIN_CALL
#else
#define KESTREL_PLUGIN_EXPORT
#define KESTREL_PLUGIN_CALL
#endif

extern "C" {

// Creates the instance `alias` (trimmed, case ignored); an existing one is
// replaced. 0 created, 1 refused (instance limit).
KESTREL_PLUGIN_EXPORT std::int32_t KESTREL_PLUGIN_CALL OnLoad(const kestrel::SysChar* alias);
// Destroys the instance `alias`. 0 destroyed, 1 not loaded.
KESTREL_PLUGIN_EXPORT std::int32_t KESTREL_PLUGIN_CALL OnUnload(const kestrel::SysChar* alias);
// Reads the property `key` (case ignored) into *value. 0 known key, 1 unknown;
// the pending counts and the window answer their number.
KESTREL_PLUGIN_EXPORT std::int32_t KESTREL_PLUGIN_CALL Get(const kestrel::SysChar* key,
                                                           kestrel::SysString* value);
// Writes the property `key` (Plugin_Window, Plugin_Moniker). `value` is a
// system string. 0 known key, 1 unknown.
KESTREL_PLUGIN_EXPORT std::int32_t KESTREL_PLUGIN_CALL Set(const kestrel::SysChar* key,
                                                           const kestrel::SysChar* value);
// Starts a command asynchronously; `request` is a system string. 0, or -6
// when no worker thread could be started. Results arrive as notifications.
KESTREL_PLUGIN_EXPORT std::int32_t KESTREL_PLUGIN_CALL Dispatch(const kestrel::SysChar* request);
// Runs a command and waits for it. Returns its result code or a framework
// code; the outputs are stored in *reply as a packed list of pairs.
KESTREL_PLUGIN_EXPORT std::int32_t KESTREL_PLUGIN_CALL DispatchSync(const kestrel::SysChar* request,
                                                                    kestrel::SysString* reply);

}  // extern "C"

namespace kestrel {

// The exports as function pointer types, for hosts that resolve them.
using OnLoadFunction = std::int32_t(KESTREL_PLUGIN_CALL*)(const SysChar*);
using OnUnloadFunction = std::int32_t(KESTREL_PLUGIN_CALL*)(const SysChar*);
using GetFunction = std::int32_t(KESTREL_PLUGIN_CALL*)(const SysChar*, SysString*);
using SetFunction = std::int32_t(KESTREL_PLUGIN_CALL*)(const SysChar*, const SysChar*);
using DispatchFunction = std::int32_t(KESTREL_PLUGIN_CALL*)(const SysChar*);
using DispatchSyncFunction = std::int32_t(KESTREL_PLUGIN_CALL*)(const SysChar*, SysString*);

// Framework result codes.
inline constexpr std::int32_t ERR_UNKNOWN_EXCEPTION = -1;
inline constexpr std::int32_t ERR_NO_SUCH_ALIAS = -2;
inline constexpr std::int32_t ERR_NO_SUCH_COMMAND = -3;
inline constexpr std::int32_t ERR_COM_EXCEPTION = -4;  // never raised on this platform
inline constexpr std::int32_t ERR_ASYNC_ONLY = -5;
inline constexpr std::int32_t ERR_RESOURCE = -6;

// Notifications. Plugin_Window holds the number of a connected stream socket
// of the host process. Each notification is one frame written to it: four
// 32-bit little-endian numbers (message kMessageCopyData, wParam 0, dwData 0,
// cbData), then cbData bytes of UTF-16LE payload. The plug-in then waits for
// a 4-byte answer (its value is ignored) before it writes the next frame.
// The payload is kNotificationTag followed by a packed list of two items:
// the host variable name and its new text.
inline constexpr std::uint32_t kMessageCopyData = 0x4A;
inline constexpr std::uint32_t kFrameHeaderBytes = 16;
inline constexpr std::uint32_t kAnswerBytes = 4;
inline constexpr char16_t kNotificationTag[] = u"B9A8638E9F624A5796B7BAFF89AD132C";
inline constexpr std::uint32_t kNotificationTagUnits = 32;

}  // namespace kestrel

#endif  // KESTREL_PLUGIN_API_H_
