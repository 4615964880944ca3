#include "ui/launcher/result_rows.h"

#include <algorithm>
#include <array>

#include "core/engine/query_text.h"
#include "platform/shell_launch.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::ui {
namespace {

const Action* first_non_menu_action(const SearchResult& result) {
  for (const Action& a : result.actions) {
    if (!a.is_context_menu()) return &a;
  }
  return nullptr;
}

std::string path_text(const Path& path) { return utf8_lossy(native_path_text(path.fs())); }

// The entry's target as a line: whole in full form, else its folder, plus trimmed arguments.
std::string target_line(const SearchResult& result, const LaunchEntry& entry, bool full) {
  const std::string t = path_text(entry.target);
  std::string base;
  if (full || platform::is_shell_namespace_target(t) || t.find("://") != std::string::npos) {
    base = t;
  } else {
    const std::optional<std::string> parent = utf8_from_path(entry.target.fs().parent_path());
    base = parent && !parent->empty() ? *parent : result.location;
  }
  const std::string args = trim(entry.arguments);
  if (!args.empty()) return base + " " + args;
  return base;
}

std::size_t kind_index(std::string_view kind) {
  for (std::size_t i = 0; i < std::size(kKindOrder); ++i) {
    if (kKindOrder[i] == kind) return i;
  }
  return std::size(kKindOrder) - 1;
}

std::size_t shown_count(const ResultListState& state) { return std::min(state.rows.size(), state.results->size()); }

}  // namespace

ResultCategory effective_result_category(const SearchResult& result) {
  const Action* first = first_non_menu_action(result);
  if (first && first->get_if<Action::EnterSearchEngine>()) return ResultCategory::Command;
  if ((result.category == ResultCategory::Other || result.category == ResultCategory::Unclassified) &&
      result.source.kind == AppSourceKind::Shortcut && first) {
    if (const auto* launch = first->get_if<Action::Launch>()) {
      if (launch->entry.source.kind == AppSourceKind::Shortcut) return ResultCategory::Command;
    }
  }
  return result.category;
}

std::string_view category_kind(ResultCategory category) {
  switch (category) {
    case ResultCategory::Application: return "application";
    case ResultCategory::Game: return "game";
    case ResultCategory::Website: return "website";
    case ResultCategory::Calculator: return "calculator";
    case ResultCategory::ControlPanel: return "control_panel";
    case ResultCategory::Settings: return "settings";
    case ResultCategory::Document: return "document";
    case ResultCategory::Bookmark: return "bookmark";
    case ResultCategory::Window: return "window";
    case ResultCategory::Command: return "command";
    case ResultCategory::Unclassified:
    case ResultCategory::Other: return "other";
  }
  return "other";
}

std::string_view result_kind(const SearchResult& result) { return category_kind(effective_result_category(result)); }

std::string builtin_glyph_name(const std::optional<IconSpec>& icon) {
  if (!icon) return {};
  if (icon->get_if<IconSpec::Calculator>()) return "calculator";
  if (const auto* named = icon->get_if<IconSpec::Named>()) {
    static constexpr std::array<std::string_view, 10> kGlyphs = {
        "book",       "star",        "window",      "weather",      "bookmark",
        "checklist", "calculator", "folder-open", "content-copy", "shield-account"};
    for (std::string_view g : kGlyphs) {
      if (named->id == g) return named->id;
    }
    if (named->id == "vemra") return "book";
  }
  return {};
}

namespace {
bool is_web_address(std::string_view text) {
  return starts_with_ignore_ascii_case(text, "http://") || starts_with_ignore_ascii_case(text, "https://");
}
}  // namespace

std::string fallback_glyph_name(const SearchResult& result) {
  bool web = result.category == ResultCategory::Website || result.category == ResultCategory::Bookmark ||
             is_web_address(path_text(result.launch_target));
  if (result.icon) {
    if (const auto* open = result.icon->get_if<IconSpec::DefaultOpen>()) web = web || is_web_address(path_text(open->path));
    web = web || result.icon->get_if<IconSpec::Remote>() != nullptr;
  }
  if (web) return "web";
  switch (result.category) {
    case ResultCategory::Settings:
    case ResultCategory::ControlPanel:
      return "settings";
    case ResultCategory::Window:
      return "window";
    case ResultCategory::Document:
      return "file";
    default:
      return "application";
  }
}

std::int32_t badge_width_for(std::string_view badge) {
  if (badge.empty()) return 44;
  const auto chars = static_cast<std::int64_t>(engine::count_chars(badge));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(7 * chars + 16, 44, 120));
}

PreparedResultRow build_result_row(const SearchResult& result, bool advanced, const std::optional<std::string>& badge,
                                   bool favorite, bool demoted, const RowSources& sources) {
  PreparedResultRow row;
  row.id = result.id;
  row.title = result.title;
  row.glyph = builtin_glyph_name(result.icon);
  if (row.glyph.empty()) row.fallback_glyph = fallback_glyph_name(result);
  row.detail_mode = result.detail ? "preview" : "list";
  const std::string_view kind = result_kind(result);
  if (kind == "window" || kind == "bookmark") row.item_kind = std::string(kind);

  std::optional<LaunchEntry> primary;
  if (sources.primary_launch_entry) primary = sources.primary_launch_entry(result);

  const ResultCategory category = result.category;
  if (category == ResultCategory::Settings || category == ResultCategory::Bookmark) {
    row.subtitle = advanced ? path_text(result.launch_target) : result.location;
  } else if (advanced) {
    row.subtitle = primary ? target_line(result, *primary, true) : result.location;
  } else if (category == ResultCategory::ControlPanel) {
    row.subtitle.clear();
  } else if (!primary) {
    row.subtitle = result.location;
  } else if (category == ResultCategory::Application) {
    if (result.description) {
      row.subtitle = *result.description;
    } else if (!platform::is_shell_namespace_target(path_text(primary->target)) && sources.describe_app_identity) {
      row.subtitle = sources.describe_app_identity(primary->target).value_or("");
    }
  } else {
    row.subtitle = target_line(result, *primary, false);
  }

  if (category == ResultCategory::Application && !advanced) {
    row.icon_kind = primary ? "application" : "";
  } else if (category == ResultCategory::ControlPanel) {
    row.icon_kind = "control-panel";
  }
  row.badge = badge.value_or("");
  row.badge_width = badge_width_for(row.badge);
  row.favorite = favorite;
  row.demoted = demoted;
  row.best_match_candidate = true;
  return row;
}

std::vector<std::pair<std::string, std::size_t>> count_results_by_kind(const ResultListState& state) {
  std::array<std::size_t, std::size(kKindOrder)> counts{};
  for (const SearchResult& r : *state.results) ++counts[kind_index(result_kind(r))];
  std::vector<std::pair<std::string, std::size_t>> out;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > 0) out.emplace_back(std::string(kKindOrder[i]), counts[i]);
  }
  return out;
}

std::optional<std::size_t> find_best_match_row(const ResultListState& state) {
  const std::size_t n = shown_count(state);
  for (std::size_t i = 0; i < n; ++i) {
    const PreparedResultRow& row = state.rows[i];
    if (row.best_match_candidate && !row.demoted && result_kind((*state.results)[i]) != "command") return i;
  }
  return std::nullopt;
}

std::vector<ResultSectionEntry> build_result_sections(const ResultListState& state) {
  const std::size_t n = shown_count(state);
  const auto& results = *state.results;
  const std::string& filter = state.category_filter;
  const bool no_filter = filter.empty() || filter == "all";
  std::vector<ResultSectionEntry> out;

  if (state.mode == QueryMode::Session) {
    for (std::size_t i = 0; i < n; ++i) {
      if (no_filter || result_kind(results[i]) == filter) out.push_back(ResultSectionEntry{"", "", i, 0, false, false});
    }
    return out;
  }
  if (!no_filter) {
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < n; ++i) {
      if (result_kind(results[i]) == filter) picked.push_back(i);
    }
    for (std::size_t k = 0; k < picked.size(); ++k) {
      out.push_back(ResultSectionEntry{filter, "", picked[k], picked.size(), false, k == 0});
    }
    return out;
  }

  const bool typed = state.mode == QueryMode::Typed;
  const std::optional<std::size_t> best = typed ? find_best_match_row(state) : std::nullopt;
  std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;  // in order of first appearance
  std::vector<std::size_t> fallbacks;
  auto join = [&groups](const std::string& id, std::size_t i) {
    for (auto& g : groups) {
      if (g.first == id) {
        g.second.push_back(i);
        return;
      }
    }
    groups.push_back({id, {i}});
  };
  // A plain index (n: none) rather than the optional, whose value an optimised build took for unset here.
  const std::size_t best_row = best.value_or(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == best_row) continue;
    const std::string kind(result_kind(results[i]));
    if (typed) {
      if (state.rows[i].demoted && kind != "command") {
        fallbacks.push_back(i);
      } else {
        join(kind, i);
      }
    } else if (kind == "command") {
      join("command", i);
    } else if (state.rows[i].favorite) {
      join("favorites", i);
    } else {
      join("suggestions", i);
    }
  }

  if (best) out.push_back(ResultSectionEntry{"best_match", "", *best, 1, true, true});
  if (typed) {
    for (const auto& [id, rows] : groups) {
      const std::size_t shown = std::min<std::size_t>(rows.size(), 3);
      for (std::size_t k = 0; k < shown; ++k) {
        out.push_back(ResultSectionEntry{id, k == 0 && rows.size() >= 4 ? id : "", rows[k], rows.size(), false, k == 0});
      }
    }
    for (std::size_t k = 0; k < fallbacks.size(); ++k) {
      out.push_back(ResultSectionEntry{"fallbacks", "", fallbacks[k], fallbacks.size(), false, k == 0});
    }
  } else {
    for (std::string_view id : {"favorites", "command", "suggestions"}) {
      for (const auto& [gid, rows] : groups) {
        if (gid != id) continue;
        for (std::size_t k = 0; k < rows.size(); ++k) {
          out.push_back(ResultSectionEntry{gid, "", rows[k], rows.size(), false, k == 0});
        }
      }
    }
  }
  return out;
}

std::vector<CategoryFilterChip> build_category_filters(const ResultListState& state) {
  const auto kinds = count_results_by_kind(state);
  const std::size_t k = kinds.size();
  if ((state.mode == QueryMode::Empty || state.mode == QueryMode::Session) && k < 2) return {};
  if (state.mode == QueryMode::Typed) {
    if (k == 0) return {};
    if (k == 1 && state.category_filter == "all") {
      std::size_t count = kinds[0].second;
      if (const auto best = find_best_match_row(state); best && result_kind((*state.results)[*best]) == kinds[0].first) {
        --count;
      }
      if (count < 4) return {};
    }
  }
  std::vector<CategoryFilterChip> chips;
  chips.push_back(CategoryFilterChip{"all", static_cast<std::int32_t>(state.results->size())});
  for (const auto& [kind, count] : kinds) chips.push_back(CategoryFilterChip{kind, static_cast<std::int32_t>(count)});
  return chips;
}

}  // namespace vemra::ui
