#include "plugin/host/plugin_results_p.h"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "core/engine/query_text.h"
#include "core/model/enums.h"
#include "core/model/plugin_values.h"
#include "core/model/utf8.h"
#include "plugin/host/plugin_host.h"
#include "plugin/protocol_url_p.h"
#include "utils/file_access.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/translation.h"

namespace vemra::plugin {
namespace {

constexpr std::size_t kItemIdChars = 256;
constexpr std::size_t kTitleChars = 512;
constexpr std::size_t kSubtitleChars = 4096;
constexpr std::size_t kWordListBudget = 32;
constexpr std::size_t kWordChars = 256;
constexpr std::size_t kTargetChars = 4096;
constexpr std::size_t kMaxActions = 32;
constexpr std::size_t kActionIdChars = 128;
constexpr std::size_t kMaxContextActions = 16;
constexpr std::size_t kContextIdChars = 128;
constexpr std::size_t kContextIdBytes = 128;
constexpr std::size_t kContextTitleChars = 160;
constexpr std::size_t kContextSubtitleChars = 240;
constexpr std::size_t kCommandIdChars = 256;
constexpr std::size_t kMaxSessionUpdates = 512;
constexpr std::size_t kSessionKeyChars = 256;
constexpr std::size_t kSessionValueChars = 4096;
constexpr std::size_t kMaxDetailBlocks = 128;
constexpr std::size_t kMaxDetailActions = 32;
constexpr std::size_t kMaxTableCells = 64;
constexpr std::size_t kMaxTableRows = 256;
constexpr std::int32_t kItemBiasBound = 100;

std::string cut(std::string text, std::size_t chars) {
  truncate_chars(text, chars);
  return text;
}

// Keeps the first `n` entries, each cut to `chars`.
void cut_list(std::vector<std::string>& list, std::size_t n, std::size_t chars) {
  if (list.size() > n) list.resize(n);
  for (std::string& entry : list) truncate_chars(entry, chars);
}

std::string translated(std::string_view language, std::string_view text) {
  if (auto row = lookup_translation(language, "", text)) return std::string(*row);
  return std::string(text);
}

ResultCategory plugin_category(const std::optional<std::string>& word) {
  if (!word) return ResultCategory::Application;
  const std::string key = ascii_lower(trim(*word));
  static constexpr std::pair<std::string_view, ResultCategory> kWords[] = {
      {"game", ResultCategory::Game},
      {"website", ResultCategory::Website},
      {"calculator", ResultCategory::Calculator},
      {"control_panel", ResultCategory::ControlPanel},
      {"control-panel", ResultCategory::ControlPanel},
      {"document", ResultCategory::Document},
      {"bookmark", ResultCategory::Bookmark},
      {"window", ResultCategory::Window},
      {"other", ResultCategory::Other},
  };
  for (const auto& [w, category] : kWords) {
    if (key == w) return category;
  }
  return ResultCategory::Application;
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Keys and values cut; the entry of the later key wins when two keys become equal.
std::map<std::string, std::string> limit_session_updates(std::map<std::string, std::string> updates) {
  std::map<std::string, std::string> out;
  std::size_t taken = 0;
  for (auto& [key, value] : updates) {
    if (taken++ == kMaxSessionUpdates) break;
    out.insert_or_assign(cut(key, kSessionKeyChars), cut(std::move(value), kSessionValueChars));
  }
  return out;
}

std::vector<Action> convert_plugin_context_actions(const std::filesystem::path& dir, const std::string& plugin_id,
                                                   std::vector<PluginContextAction> entries) {
  std::vector<Action> out;
  std::set<std::string> seen;
  for (PluginContextAction& entry : entries) {
    if (is_blank(entry.id) || entry.id.size() > kContextIdBytes) continue;
    if (!seen.insert(entry.id).second) continue;
    ContextMenuAction action;
    action.id = entry.id;
    action.title = cut(is_blank(entry.title) ? entry.id : std::move(entry.title), kContextTitleChars);
    action.subtitle = cut(std::move(entry.subtitle), kContextSubtitleChars);
    if (entry.icon) action.icon = resolve_plugin_icon(dir, std::move(*entry.icon));
    action.behavior.value = ContextMenuBehavior::Plugin{plugin_id, std::move(entry.id)};
    out.push_back(Action{Action::ContextMenu{std::move(action)}});
  }
  return out;
}

// The first `n` texts, each cut.
std::vector<std::string> collect_plugin_detail_rows(std::vector<std::string> texts, std::size_t n) {
  if (texts.size() > n) texts.resize(n);
  for (std::string& text : texts) text = truncate_plugin_text(std::move(text));
  return texts;
}

bool is_supported_link(std::string_view url) {
  const std::string trimmed = trim(url);
  std::string_view rest = trimmed;
  if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else {
    return false;
  }
  return !rest.empty() && !contains_white_space(rest);
}

std::string weather_word(std::string value) {
  static constexpr std::string_view kWords[] = {"clear", "cloud", "rain", "snow", "storm"};
  for (std::string_view w : kWords) {
    if (value == w) return value;
  }
  return "cloud";
}

DetailBlock error_block(std::string message) {
  return DetailBlock{DetailBlock::Error{std::move(message), std::nullopt}};
}

DetailBlock convert_block(const std::filesystem::path& dir, PluginDetailBlock block, std::string_view language) {
  using P = PluginDetailBlock;
  using D = DetailBlock;
  return std::visit(
      [&](auto& b) -> DetailBlock {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, P::Text>) {
          return D{D::Text{truncate_plugin_text(std::move(b.text)), normalize_detail_color(b.color), b.copyable}};
        } else if constexpr (std::is_same_v<T, P::Metric>) {
          return D{D::Metric{truncate_plugin_text(std::move(b.label)), truncate_plugin_text(std::move(b.value)),
                             normalize_detail_color(b.color)}};
        } else if constexpr (std::is_same_v<T, P::Icon>) {
          std::optional<IconSpec> icon;
          if (b.icon) icon = resolve_plugin_icon(dir, std::move(*b.icon));
          return D{D::Icon{truncate_plugin_text(std::move(b.glyph)), normalize_detail_color(b.color), std::move(icon)}};
        } else if constexpr (std::is_same_v<T, P::Weather>) {
          return D{D::Weather{weather_word(std::move(b.value))}};
        } else if constexpr (std::is_same_v<T, P::Markdown>) {
          return D{D::Markdown{truncate_plugin_text(std::move(b.markdown)), normalize_detail_color(b.color),
                               b.copyable}};
        } else if constexpr (std::is_same_v<T, P::Image>) {
          auto path = resolve_plugin_asset_path(dir, b.source);
          if (!path) return error_block(translated(language, "Preview image unavailable"));
          return D{D::Image{path_text(*path), truncate_plugin_text(std::move(b.alt))}};
        } else if constexpr (std::is_same_v<T, P::Code>) {
          return D{D::Code{truncate_plugin_text(std::move(b.language)), std::move(b.code)}};
        } else if constexpr (std::is_same_v<T, P::Table>) {
          D::Table table;
          table.columns = collect_plugin_detail_rows(std::move(b.columns), kMaxTableCells);
          if (b.rows.size() > kMaxTableRows) b.rows.resize(kMaxTableRows);
          table.rows.reserve(b.rows.size());
          for (auto& row : b.rows) table.rows.push_back(collect_plugin_detail_rows(std::move(row), kMaxTableCells));
          return D{std::move(table)};
        } else if constexpr (std::is_same_v<T, P::Link>) {
          if (!is_supported_link(b.url)) return error_block(translated(language, "Preview link unsupported"));
          return D{D::Link{truncate_plugin_text(std::move(b.label)), truncate_plugin_text(std::move(b.url))}};
        } else if constexpr (std::is_same_v<T, P::Loading>) {
          if (b.message == kPluginLoadingMessage) return D{D::Loading{translated(language, b.message)}};
          return D{D::Loading{truncate_plugin_text(std::move(b.message))}};
        } else if constexpr (std::is_same_v<T, P::Error>) {
          std::optional<std::string> retry;
          if (b.retry_action) retry = truncate_plugin_text(std::move(*b.retry_action));
          return D{D::Error{truncate_plugin_text(std::move(b.message)), std::move(retry)}};
        } else {
          return D{D::Separator{}};
        }
      },
      block.value);
}

const PluginCommand* find_command(const PluginManifest& manifest, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const PluginCommand& command : manifest.commands) {
    if (command.id == *id) return &command;
  }
  return nullptr;
}

// Steps of one item, in the order the word budget needs.
SearchResult convert_item(PluginItem item, const PluginResultSource& source,
                          const std::optional<std::string>& request_command, std::string_view language) {
  truncate_chars(item.id, kItemIdChars);
  truncate_chars(item.title, kTitleChars);
  truncate_chars(item.subtitle, kSubtitleChars);
  cut_list(item.aliases, kWordListBudget, kWordChars);
  std::size_t budget = kWordListBudget - item.aliases.size();
  for (auto* list : {&item.keywords, &item.context, &item.technical}) {
    cut_list(*list, budget, kWordChars);
    budget -= list->size();
  }
  if (item.target) truncate_chars(*item.target, kTargetChars);
  if (item.actions.size() > kMaxActions) item.actions.resize(kMaxActions);
  for (PluginAction& action : item.actions) truncate_chars(action.id, kActionIdChars);
  if (item.context_actions.size() > kMaxContextActions) item.context_actions.resize(kMaxContextActions);
  for (PluginContextAction& entry : item.context_actions) {
    truncate_chars(entry.id, kContextIdChars);
    truncate_chars(entry.title, kContextTitleChars);
    truncate_chars(entry.subtitle, kContextSubtitleChars);
  }
  if (item.command_id) truncate_chars(*item.command_id, kCommandIdChars);
  std::map<std::string, std::string> updates = limit_session_updates(std::move(item.session_updates));

  const PluginManifest& manifest = *source.manifest;
  const PluginCommand* command = find_command(manifest, item.command_id ? item.command_id : request_command);
  std::vector<std::string> trigger_words;
  if (command && source.trigger_words) trigger_words = source.trigger_words(*command);

  SearchResult result;
  result.id = std::string(kPluginIdPrefix) + source.plugin_id + ":" + item.id;
  result.identity = result.id;
  result.title = std::move(item.title);
  result.category = plugin_category(item.category);
  result.location = std::move(item.subtitle);
  if (item.target) result.launch_target = Path(std::move(*item.target));
  result.source = parse_app_source(std::string(kPluginIdPrefix) + source.plugin_id);
  result.sources = {result.source};

  std::vector<Action> own_actions;
  for (PluginAction& action : item.actions) {
    if (action.id == "open_detail") {
      own_actions.push_back(Action{Action::OpenDetail{}});
      continue;
    }
    std::optional<IconSpec> icon;
    if (action.icon) icon = resolve_plugin_icon(source.dir, std::move(*action.icon));
    own_actions.push_back(Action{Action::Plugin{source.plugin_id, std::move(action.id), std::move(icon)}});
  }
  std::vector<Action> menu = convert_plugin_context_actions(source.dir, source.plugin_id, std::move(item.context_actions));
  if (!updates.empty()) {
    result.actions.push_back(Action{Action::UpdateSession{updates}});
  } else if (item.session_entry) {
    if (!trigger_words.empty()) {
      result.actions.push_back(Action{Action::EnterSearchEngine{trim(trigger_words.front()) + " "}});
    }
  } else {
    result.actions = std::move(own_actions);
  }
  for (Action& action : menu) result.actions.push_back(std::move(action));
  result.allow_favorite = item.allow_favorite.value_or(updates.empty());

  result.aliases = std::move(item.aliases);
  result.metadata.keywords = std::move(item.keywords);
  result.metadata.context = std::move(item.context);
  result.metadata.technical = std::move(item.technical);
  std::size_t left = kWordListBudget - (result.aliases.size() + result.metadata.keywords.size() +
                                        result.metadata.context.size() + result.metadata.technical.size());
  auto add_words = [&left](std::vector<std::string>& list, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
      if (left == 0) return;
      if (add_unique_alias(list, word)) --left;
    }
  };
  if (item.session_entry) add_words(result.aliases, trigger_words);
  add_words(result.metadata.keywords, manifest.keywords);
  if (command) add_words(result.metadata.keywords, command->keywords);

  if (item.detail) result.detail = convert_plugin_detail_view(source.dir, std::move(*item.detail), language);
  std::optional<IconRef> icon = std::move(item.icon);
  if (!icon && command) icon = command->icon;
  if (icon) result.icon = resolve_plugin_icon(source.dir, std::move(*icon));

  const std::int32_t weight = source.weight ? source.weight() : 0;
  result.ranking_bias = saturating_add(weight, std::clamp(item.ranking_bias, -kItemBiasBound, kItemBiasBound));
  result.visibility = item.visible_when == PluginItemVisibility::EmptyQuery ? ResultVisibility::EmptyQueryOnly
                                                                            : ResultVisibility::Always;
  return result;
}

// Compares path components, so "/a/bc" is not inside "/a/b".
bool is_within(const std::filesystem::path& base, const std::filesystem::path& target) {
  auto b = base.begin();
  auto t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty()) continue;  // the trailing empty component of "dir/"
    if (t == target.end() || *t != *b) return false;
  }
  return true;
}

}  // namespace

std::string truncate_plugin_text(std::string text) {
  truncate_chars(text, kDetailTextChars);
  return text;
}

std::string normalize_detail_color(std::string_view color) {
  if (color == "accent" || color == "primary" || color == "secondary" || color == "tertiary") {
    return std::string(color);
  }
  return "secondary";
}

bool add_unique_alias(std::vector<std::string>& list, std::string_view text) {
  std::string candidate(text);
  truncate_chars(candidate, kWordChars);
  const std::string key = engine::normalize_query(candidate);
  if (key.empty()) return false;
  for (const std::string& entry : list) {
    if (engine::normalize_query(entry) == key) return false;
  }
  list.push_back(std::move(candidate));
  return true;
}

std::optional<std::filesystem::path> resolve_plugin_asset_path(const std::filesystem::path& plugin_dir,
                                                               std::string_view path) {
  namespace fs = std::filesystem;
  if (is_absolute_path(path_from_utf8(path))) return std::nullopt;
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return std::nullopt;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    return std::nullopt;
  }
  // Both separators count: a plugin folder may come from a system that uses either.
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  fs::path joined = plugin_dir / path_from_utf8(path);
  // A symbolic link or junction inside the folder must not lead out of it.
  const auto base = weakly_resolved_path(plugin_dir);
  if (!base.ok()) return std::nullopt;
  const auto target = weakly_resolved_path(joined);
  if (!target.ok() || !is_within(*base, *target)) return std::nullopt;
  // The resolution stops at the first missing component; a dangling link there could still
  // point anywhere once its target appears.
  std::error_code ec;
  fs::path prefix = plugin_dir;
  for (const fs::path& part : path_from_utf8(path)) {
    prefix /= part;
    if (fs::exists(prefix, ec)) continue;
    if (is_link(prefix)) return std::nullopt;
    break;
  }
  return joined;
}

std::optional<IconSpec> resolve_plugin_icon(const std::filesystem::path& plugin_dir, IconRef icon) {
  return std::visit(
      [&](auto& ref) -> std::optional<IconSpec> {
        using T = std::decay_t<decltype(ref)>;
        if constexpr (std::is_same_v<T, IconRef::Resource>) {
          auto path = resolve_plugin_asset_path(plugin_dir, ref.path);
          if (!path) return std::nullopt;
          return IconSpec::resource(Path(std::move(*path)));
        } else if constexpr (std::is_same_v<T, IconRef::File>) {
          if (!is_absolute_path(path_from_utf8(ref.path))) return std::nullopt;
          return IconSpec::resource(Path(std::move(ref.path)));
        } else if constexpr (std::is_same_v<T, IconRef::System>) {
          return IconSpec::system(Path(std::move(ref.target)));
        } else if constexpr (std::is_same_v<T, IconRef::Named>) {
          return IconSpec::named(std::move(ref.id));
        } else {
          if (!validate_plugin_url(ref.url).ok()) return std::nullopt;
          return IconSpec::remote(std::move(ref.url));
        }
      },
      icon.value);
}

DetailView convert_plugin_detail_view(const std::filesystem::path& plugin_dir, PluginDetailView view,
                                      std::string_view language) {
  DetailView out;
  out.title = truncate_plugin_text(std::move(view.title));
  out.subtitle = truncate_plugin_text(std::move(view.subtitle));
  out.source = truncate_plugin_text(std::move(view.source));
  if (view.actions.size() > kMaxDetailActions) view.actions.resize(kMaxDetailActions);
  for (PluginDetailAction& action : view.actions) {
    DetailAction converted;
    converted.title = truncate_plugin_text(action.title.empty() ? action.id : std::move(action.title));
    converted.id = truncate_plugin_text(std::move(action.id));
    if (action.icon) converted.icon = resolve_plugin_icon(plugin_dir, std::move(*action.icon));
    out.actions.push_back(std::move(converted));
  }
  if (view.blocks.size() > kMaxDetailBlocks) view.blocks.resize(kMaxDetailBlocks);
  out.blocks.reserve(view.blocks.size());
  for (PluginDetailBlock& block : view.blocks) out.blocks.push_back(convert_block(plugin_dir, std::move(block), language));
  if (view.width) {
    const auto [lower, upper] = std::minmax(view.width->min, view.width->max);
    out.preferred_width = std::clamp(view.width->preferred, lower, upper);
  }
  out.scrollable = view.scrollable;
  return out;
}

std::vector<SearchResult> plugin_items_to_results(std::vector<PluginItem> items, const PluginResultSource& source,
                                                  std::string_view query,
                                                  const std::optional<std::string>& request_command,
                                                  std::uint64_t limit, std::string_view language) {
  std::vector<SearchResult> results;
  const bool query_is_blank = is_blank(query);
  for (PluginItem& item : items) {
    if (results.size() >= limit) break;
    if (item.visible_when == PluginItemVisibility::EmptyQuery && !query_is_blank) continue;
    results.push_back(convert_item(std::move(item), source, request_command, language));
  }
  return results;
}

std::vector<SearchResult> plugin_items_to_results(std::vector<PluginItem> items, const ScriptPlugin& plugin,
                                                  std::string_view query,
                                                  const std::optional<std::string>& request_command,
                                                  std::uint64_t limit, std::string_view language) {
  const PluginResultSource source{
      plugin.manifest.id, plugin.dir, &plugin.manifest,
      [&plugin] { return plugin.weight->load(std::memory_order_relaxed); },
      [&plugin](const PluginCommand& command) { return command_action_words(plugin, command); }};
  return plugin_items_to_results(std::move(items), source, query, request_command, limit, language);
}

}  // namespace vemra::plugin
