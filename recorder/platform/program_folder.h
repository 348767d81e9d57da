// The folder that holds this program's executable.
#ifndef TAPEWELL_PLATFORM_PROGRAM_FOLDER_H_
#define TAPEWELL_PLATFORM_PROGRAM_FOLDER_H_

#include <string>

namespace tapewell {

// Absolute, ending with the folder separator; "./" if the system cannot tell.
std::string ProgramFolder();

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_PROGRAM_FOLDER_H_
