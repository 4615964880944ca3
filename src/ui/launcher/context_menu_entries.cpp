#include "ui/launcher/context_menu_entries_p.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/shell_launch.h"
#include "ui/launcher/result_rows.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/translation.h"
#include "utils/utf8.h"

namespace vemra::ui {
namespace {

std::string_view skip_leading_white(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    if (!is_white_space(decode_utf8(text, pos))) return text.substr(at);
  }
  return {};
}

bool is_web_url(std::string_view t) {
  return (t.starts_with("http://") || t.starts_with("https://")) && !contains_white_space(t);
}

ContextMenuEntryData common(std::string id, std::string label, std::string glyph, std::string shortcut = {}) {
  return ContextMenuEntryData{nullptr, std::move(glyph), std::move(id), "common", std::move(shortcut), "", std::move(label)};
}

std::string_view builtin_label(std::string_view id) {
  if (id == "copy-url") return "Copy URL";
  if (id == "copy-title") return "Copy title";
  if (id == "remove-favorite") return "Remove from favorites";
  if (id == "copy-path") return "Copy path";
  if (id == "add-favorite") return "Add to favorites";
  if (id == "run-as-admin") return "Run as administrator";
  if (id == "open-directory") return "Open containing folder";
  return {};
}

}  // namespace

bool is_absolute_target(std::string_view t) { return is_absolute_path(path_from_utf8(t)); }

std::vector<ContextMenuEntryData> build_context_menu_entries(const SearchResult& result, bool include_advanced,
                                                             bool is_favorite, bool favorite_allowed,
                                                             const SecondaryEntries& secondary,
                                                             const LaunchEntryLabel& label) {
  std::vector<ContextMenuEntryData> out;
  const std::string target = utf8_lossy(native_path_text(result.launch_target.fs()));
  const bool absolute = !target.empty() && is_absolute_target(target);
  const bool shell_namespace = platform::is_shell_namespace_target(target);
  const bool has_scheme = target.find("://") != std::string::npos;

  bool openable = false;
  if (absolute && !shell_namespace && !has_scheme && result.launch_target.fs().has_parent_path()) {
    std::error_code ec;
    const auto status = std::filesystem::status(result.launch_target.fs(), ec);
    openable = !ec && std::filesystem::exists(status);
  }
  const bool apps_folder = starts_with_ignore_ascii_case(skip_leading_white(target), platform::kAppsFolderPrefix);
  bool elevatable = false;
  {
    const std::filesystem::path ext = result.launch_target.fs().extension();
    if (is_valid_utf8(native_path_text(ext))) {
      std::string e = native_path_text(ext);
      for (char& c : e) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      elevatable = e == ".exe" || e == ".lnk";
    }
  }

  if (favorite_allowed || is_favorite) {
    out.push_back(is_favorite ? common("remove-favorite", "Remove from favorites", "star")
                              : common("add-favorite", "Add to favorites", "star"));
  }
  if (openable) out.push_back(common("open-directory", "Open containing folder", "folder-open", "Ctrl+O"));
  if (apps_folder || (openable && elevatable)) {
    out.push_back(common("run-as-admin", "Run as administrator", "shield-account", "Ctrl+Shift+Enter"));
  }
  out.push_back(common("copy-title", "Copy title", "content-copy"));
  if (is_web_url(target)) {
    out.push_back(common("copy-url", "Copy URL", "content-copy"));
  } else if (absolute && !shell_namespace && !has_scheme) {
    out.push_back(common("copy-path", "Copy path", "content-copy"));
  }

  for (const Action& action : result.actions) {
    if (const auto* plugin = action.get_if<Action::Plugin>()) {
      out.push_back(ContextMenuEntryData{nullptr, builtin_glyph_name(plugin->icon), "plugin-action:" + plugin->action_id,
                                         "plugin", "", "", plugin->action_id});
    } else if (const auto* menu = action.get_if<Action::ContextMenu>()) {
      out.push_back(ContextMenuEntryData{nullptr, builtin_glyph_name(menu->action.icon),
                                         "custom-context:" + menu->action.id, "custom", "", menu->action.subtitle,
                                         menu->action.title});
    }
  }

  if (secondary) {
    const auto entries = secondary(result, include_advanced);
    if (!entries.empty()) {
      out.push_back(ContextMenuEntryData{nullptr, "", "section:other-launch-entries", "section", "", "", ""});
      for (const auto& [index, entry] : entries) {
        out.push_back(ContextMenuEntryData{nullptr, "", "launch:" + std::to_string(index), "launch", "", "",
                                           label ? label(entry) : utf8_lossy(native_path_text(entry.target.fs()))});
      }
    }
  }
  return out;
}

std::uint32_t estimate_text_width(std::string_view text, std::uint32_t s) {
  // Formed in 8 bits as the layout code always did; exact for the sizes in use (up to 31).
  auto w = [s](unsigned a, unsigned b) { return static_cast<std::uint8_t>(a * s + b) / 10u; };
  std::uint32_t total = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_utf8(text, pos);
    if (c >= 128) {
      total += s;
    } else if (c == 'I' || c == 'f' || c == 'i' || c == 'j' || c == 'l' || c == 'r' || c == 't') {
      total += w(4, 5);
    } else if (c == 'M' || c == 'W' || c == 'm' || c == 'w') {
      total += w(8, 4);
    } else if (c == ' ') {
      total += w(3, 5);
    } else if (c >= 'A' && c <= 'Z') {
      total += w(6, 5);
    } else {
      total += w(5, 5);
    }
  }
  return total;
}

std::int32_t context_menu_width(std::string_view language, const ContextMenuEntryData& entry) {
  std::string text;
  if (const std::string_view builtin = builtin_label(entry.id); !builtin.empty()) {
    text = std::string(lookup_translation(language, "", builtin).value_or(builtin));
  } else if (entry.section == "section") {
    text = std::string(lookup_translation(language, "", "Other launch entries").value_or("Other launch entries"));
  } else {
    text = entry.label;
  }
  const std::uint32_t width = std::max(estimate_text_width(text, 13), estimate_text_width(entry.secondary, 10));
  return static_cast<std::int32_t>(width + (entry.shortcut.empty() ? 84 : 196));
}

std::int32_t context_menu_max_width(std::string_view language, const std::vector<ContextMenuEntryData>& entries) {
  std::int32_t widest = kContextMenuMinWidth;
  for (const auto& e : entries) widest = std::max(widest, context_menu_width(language, e));
  return widest;
}

}  // namespace vemra::ui
