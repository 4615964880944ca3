/*
 * Appends trace texts in a fixed form to the caller's string, keeping what it already holds.
 */
#include "core/model/diagnostics.h"

namespace vemra {

void write_match_score(std::string& out, unsigned match_class, std::string_view role, std::int32_t quality, bool strong) {
  out += "MatchScore { class: ";
  out += std::to_string(match_class);
  out += ", role: ";
  out += role;
  out += ", quality: ";
  out += std::to_string(quality);
  out += ", strong: ";
  out += strong ? "true" : "false";
  out += " }";
}

void format_association_evidence(std::string& out, AssociationEvidence evidence) {
  // The enumerator's value is the position in the name array, so both must keep the same order and
  // length.
  out += kAssociationEvidenceNames[static_cast<std::size_t>(evidence)];
}

void debug_append(std::string& out, AssociationEvidence evidence) { format_association_evidence(out, evidence); }

}  // namespace vemra
