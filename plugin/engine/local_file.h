// The local-file preparation of a Read: the old file is deleted, missing
// folders are created, the new file is created and kept open in the session
// until Stop.
#ifndef KESTREL_ENGINE_LOCAL_FILE_H_
#define KESTREL_ENGINE_LOCAL_FILE_H_

#include <cstdint>

#include "engine/http_session.h"

namespace kestrel::engine {

inline constexpr std::int32_t kCodeFileNotRemoved = 8;
inline constexpr std::int32_t kCodeNoFolder = 9;
inline constexpr std::int32_t kCodeFileNotCreated = 10;

// 0 in memory mode (`local` empty) or when the file is open; otherwise runs
// Stop and answers 8 (the old file stays), 9 (its folder does not exist and
// cannot be created; `local` must be a full path) or 10 (the file cannot be
// created). Runs entirely under sessionLock.
std::int32_t PrepareLocalFile(HttpSession& session);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_LOCAL_FILE_H_
