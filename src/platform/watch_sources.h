// The source codes that the watchers send to the search worker (one byte per notice) and the
// way they send them.
#pragma once

#include <cstdint>
#include <functional>

namespace vemra::platform {

inline constexpr std::uint8_t kWatchAppsFolder = 0;
inline constexpr std::uint8_t kWatchStartMenu = 3;
inline constexpr std::uint8_t kWatchDesktop = 4;
inline constexpr std::uint8_t kWatchCustomDirectories = 6;

// Sends one source code; false when the receiver is gone.
using SourceKindSender = std::function<bool(std::uint8_t kind)>;

}  // namespace vemra::platform
