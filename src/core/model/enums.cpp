/*
 * Converts the enumerations to their names and back through the header's name arrays, where a
 * name's position is the enumerator's value. Reordering one without the other would silently
 * change names in both directions. For AppSource, text that matches no unit name is kept as
 * Custom, so parsing a text and then asking for its name gives the same text back.
 */
#include "core/model/enums.h"

#include "core/model/debug_text.h"

namespace vemra {
namespace {

// The position found is cast to E, and nothing ties E to the array passed: "Desktop" is 3 among
// the app sources but 4 among the discovery sources.
template <class E, std::size_t N>
std::optional<E> find_name(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view result_category_name(ResultCategory category) {
  return kResultCategoryNames[static_cast<std::size_t>(category)];
}
std::string_view result_visibility_name(ResultVisibility visibility) {
  return kResultVisibilityNames[static_cast<std::size_t>(visibility)];
}
std::string_view discovery_source_name(DiscoverySource source) {
  return kDiscoverySourceNames[static_cast<std::size_t>(source)];
}

std::optional<ResultCategory> visit_result_category(std::string_view name) {
  return find_name<ResultCategory>(kResultCategoryNames, name);
}
std::optional<ResultVisibility> visit_result_visibility(std::string_view name) {
  return find_name<ResultVisibility>(kResultVisibilityNames, name);
}
std::optional<AppSourceKind> visit_app_source_name(std::string_view name) {
  return find_name<AppSourceKind>(kAppSourceNames, name);
}
std::optional<DiscoverySource> visit_discovery_source_name(std::string_view name) {
  return find_name<DiscoverySource>(kDiscoverySourceNames, name);
}

AppSource parse_app_source(std::string_view text) {
  const auto kind = visit_app_source_name(text);
  // The word "Custom" is in the array too; letting it through here would build a Custom source
  // with an empty text and lose the word.
  if (kind && *kind != AppSourceKind::Custom) return AppSource(*kind);
  return AppSource::custom(std::string(text));
}

std::string_view app_source_name(const AppSource& source) {
  // This view points into the source itself and lasts only as long as its text, unlike the
  // constant names below.
  if (source.kind == AppSourceKind::Custom) return source.text;
  return kAppSourceNames[static_cast<std::size_t>(source.kind)];
}

void display_app_source(std::string& out, const AppSource& source) { out += app_source_name(source); }

void fmt_app_source(std::string& out, const AppSource& source) {
  if (source.kind != AppSourceKind::Custom) {
    out += app_source_name(source);
    return;
  }
  // The wrapper keeps a Custom text "Desktop" apart from the unit variant Desktop in traces.
  out += "Custom(";
  append_debug_quoted(out, source.text);
  out += ')';
}

void debug_append(std::string& out, const AppSource& source) { fmt_app_source(out, source); }
void debug_append(std::string& out, DiscoverySource source) { out += discovery_source_name(source); }

}  // namespace vemra
