// Words for the system error codes that the platform layers return.
#ifndef TAPEWELL_PLATFORM_SYSTEM_ERROR_H_
#define TAPEWELL_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace tapewell {

// The system's description of `code`, for example "No such file or directory".
std::string SystemErrorText(int code);

// Why a program could not be started, in words a user understands; for a
// command line too long to pass on, says so and what to do about it.
std::string StartErrorText(int code);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_SYSTEM_ERROR_H_
