/*
 * Appends the two widest integer types as decimal text; the header's narrower overloads end here.
 */
#include "core/model/debug_text.h"

namespace vemra {

void debug_append(std::string& out, unsigned long long value) { out += std::to_string(value); }
void debug_append(std::string& out, long long value) { out += std::to_string(value); }

}  // namespace vemra
