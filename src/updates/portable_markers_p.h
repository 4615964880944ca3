// The files and arguments of portable mode, shared by the start-up decision and the set-up offer.
#pragma once

#include <filesystem>
#include <string_view>

#include "utils/result.h"

namespace vemra::startup {

inline constexpr const char* kPortableMarker = ".vemra-portable";
inline constexpr const char* kPortableTargetMarker = ".vemra-portable-target";
inline constexpr const char* kPortableSkippedMarker = ".vemra-portable-skipped";
inline constexpr const char* kPortableSetupArg = "--portable-setup";
inline constexpr const char* kPortableSetupCompleteArg = "--portable-setup-complete";
// The name of the program file inside a portable folder.
#if defined(_WIN32)
inline constexpr const char* kPortableProgramName = "vemra.exe";
#else
inline constexpr const char* kPortableProgramName = "vemra";
#endif

// Writes `content` to `path`, created or truncated.
Status write_marker(const std::filesystem::path& path, std::string_view content);

}  // namespace vemra::startup
