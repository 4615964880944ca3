// Developer texts of the search and discovery traces (see debug_text.h for the generic forms).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/discovery_values.h"
#include "core/model/enums.h"

namespace vemra {

// The form of a match score, from its four fields (the score itself is the engine's):
// MatchScore { class: 5, role: Name, quality: 120, strong: true }
void write_match_score(std::string& out, unsigned match_class, std::string_view role, std::int32_t quality, bool strong);

// Its name: Aumid, ExactIdentity, FilesystemTarget or TitleFallback.
void format_association_evidence(std::string& out, AssociationEvidence evidence);
void debug_append(std::string& out, AssociationEvidence evidence);

}  // namespace vemra
