// The small enumerations that label every search result and every application-index entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemra {

enum class ResultCategory : std::uint8_t {
  Unclassified,
  Application,
  Game,
  Website,
  Calculator,
  ControlPanel,
  Settings,
  Document,
  Bookmark,
  Window,
  Command,
  Other,
};

inline constexpr std::array<std::string_view, 12> kResultCategoryNames = {
    "Unclassified", "Application", "Game",     "Website", "Calculator", "ControlPanel",
    "Settings",     "Document",    "Bookmark", "Window",  "Command",    "Other"};

enum class ResultVisibility : std::uint8_t { Always, EmptyQueryOnly };

inline constexpr std::array<std::string_view, 2> kResultVisibilityNames = {"Always", "EmptyQueryOnly"};

enum class AppSourceKind : std::uint8_t {
  AppsFolder,
  Package,
  StartMenu,
  Desktop,
  ControlPanel,
  ExecutionAlias,
  Shortcut,
  CustomDirectories,
  Custom,
};

// The nine names, "Custom" last; the JSON readers list them in this order.
inline constexpr std::array<std::string_view, 9> kAppSourceNames = {
    "AppsFolder", "Package", "StartMenu", "Desktop", "ControlPanel", "ExecutionAlias",
    "Shortcut",   "CustomDirectories", "Custom"};

// Where a record or one of its launch entries was found. `text` is used only by Custom.
struct AppSource {
  AppSourceKind kind = AppSourceKind::AppsFolder;
  std::string text;

  AppSource() = default;
  AppSource(AppSourceKind kind) : kind(kind) {}  // NOLINT: a unit variant is its kind
  AppSource(AppSourceKind kind, std::string text) : kind(kind), text(std::move(text)) {}

  static AppSource custom(std::string text) { return AppSource(AppSourceKind::Custom, std::move(text)); }
  bool is_custom() const { return kind == AppSourceKind::Custom; }

  friend bool operator==(const AppSource& a, const AppSource& b) {
    return a.kind == b.kind && (a.kind != AppSourceKind::Custom || a.text == b.text);
  }
};

enum class DiscoverySource : std::uint8_t {
  AppsFolder,
  PackagedApps,
  StoreApps,
  StartMenu,
  Desktop,
  ControlPanel,
  CustomDirectories,
};

inline constexpr std::array<std::string_view, 7> kDiscoverySourceNames = {
    "AppsFolder", "PackagedApps", "StoreApps", "StartMenu", "Desktop", "ControlPanel", "CustomDirectories"};

std::string_view result_category_name(ResultCategory category);
std::string_view result_visibility_name(ResultVisibility visibility);
std::string_view discovery_source_name(DiscoverySource source);

// Exact, case-sensitive name recognition; none for any other text.
std::optional<ResultCategory> visit_result_category(std::string_view name);
std::optional<ResultVisibility> visit_result_visibility(std::string_view name);
// "Custom" gives AppSourceKind::Custom: the caller decides, since that variant needs its text.
std::optional<AppSourceKind> visit_app_source_name(std::string_view name);
std::optional<DiscoverySource> visit_discovery_source_name(std::string_view name);

// Never fails: the eight unit names give their variant, every other text (also "Custom" and a
// unit name in other letter case) gives Custom with a copy of the text.
AppSource parse_app_source(std::string_view text);

// The unit variant's name, or the Custom text itself (not the word Custom); no copy.
std::string_view app_source_name(const AppSource& source);

// Writes app_source_name unpadded.
void display_app_source(std::string& out, const AppSource& source);

// Debug text: the variant name, or Custom("<escaped text>").
void fmt_app_source(std::string& out, const AppSource& source);

// Developer forms used inside lists and pairs of the traces.
void debug_append(std::string& out, const AppSource& source);
void debug_append(std::string& out, DiscoverySource source);

}  // namespace vemra
