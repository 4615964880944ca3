// Values of the installed-items discovery that the model prints in traces.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vemra {

// Why a shortcut is taken to launch a given application.
enum class AssociationEvidence : std::uint8_t { Aumid, ExactIdentity, FilesystemTarget, TitleFallback };

inline constexpr std::array<std::string_view, 4> kAssociationEvidenceNames = {"Aumid", "ExactIdentity", "FilesystemTarget",
                                                                              "TitleFallback"};

}  // namespace vemra
