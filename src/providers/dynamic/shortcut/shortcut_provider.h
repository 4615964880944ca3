// Web and command shortcuts: a prefix and an argument open a web address, run a console command
// or start a program with the argument filled in. Every shortcut is also a session of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/engine/search_provider.h"
#include "platform/shell_launch.h"

namespace vemra::dynamic {

// Where command rows run. The application backs it with the desktop's console
// (platform::find_console_program, platform::console_command_arguments).
struct CommandConsole {
  std::function<platform::ConsoleProgram()> find_program;
  // The console's arguments that run one command line.
  std::function<std::string(std::string_view command)> command_arguments;
  // Makes the typed argument one word of that command line, so that it fills a command
  // shortcut's "{query}" without adding commands of its own. POSIX shell quoting when unset.
  std::function<std::string(std::string_view argument)> quote_argument;
};

// 'text' with every "'" written as '\'' : one word for a POSIX shell.
std::string posix_shell_quote(std::string_view text);

// The address whose default handler gives the web row its icon while no address is typed.
inline constexpr std::string_view kSampleWebAddress = "https://example.com/";

// "shortcut:" + the form-encoded prefix without its trailing white space.
std::string shortcut_row_id(std::string_view prefix);
// "search" Search, "panel" Panel (trimmed, any ASCII case), anything else Execute.
SessionMode parse_command_mode(std::string_view mode);

struct ShortcutArgument {
  std::string argument;
  bool matched = false;  // the raw query began with the prefix
};

class ShortcutsProvider : public engine::SessionProvider, public engine::ShortcutReceiver {
 public:
  explicit ShortcutsProvider(CommandConsole console, std::string language = "system");

  SearchEngineSettings root_settings() override;
  std::optional<SearchEngineSession> match_search_engine(std::string_view raw_text) override;
  std::vector<SearchResult> search(std::string_view text) override { return shortcut_results(text); }
  std::optional<SearchResult> empty_state_row(const SearchEngineSession& session, std::string_view text) override;
  std::chrono::milliseconds debounce(const SearchEngineSession& session) override;
  std::vector<SearchResult> search_engine(const engine::QueryContext& context) override;
  std::vector<SearchResult> history_results(const SearchEngineSession& session,
                                            const std::vector<EngineSearchRecord>& history) override;
  bool owns_search_engine(const SearchEngineSession& session) override;
  std::optional<std::string> entry_engine_prefix(std::string_view result_id) override;
  std::optional<SearchResult> engine_entry(const SearchEngineSession& session) override {
    return find_shortcut_entry_row(session);
  }
  void set_shortcuts(const std::vector<ShortcutConfig>& shortcuts, const ShortcutKeywords& keywords) override;
  void set_language(const std::string& language) override { language_ = language; }

  // The command row, the web row, then one row per configured shortcut that yields one.
  std::vector<SearchResult> shortcut_results(std::string_view query);
  // The session's own row for its prefix alone.
  std::optional<SearchResult> find_shortcut_entry_row(const SearchEngineSession& session);

 private:
  struct QueryContext;
  struct RowParts;

  SearchResult build_shortcut_row(const QueryContext& ctx, RowParts parts) const;
  SearchResult command_row(const QueryContext& ctx) const;
  SearchResult url_shortcut_row(const QueryContext& ctx, const std::string& name, const std::string& prefix,
                                std::string_view url_template, const ShortcutConfig* shortcut) const;
  std::optional<SearchResult> configured_row(const QueryContext& ctx, const ShortcutConfig& shortcut) const;
  std::string shortcut_subtitle(const QueryContext& ctx, const ShortcutConfig& shortcut) const;
  std::string tr(std::string_view text) const;
  // Without a console, command rows are left out rather than failing at every query.
  bool has_console() const { return console_.find_program && console_.command_arguments; }

  CommandConsole console_;
  std::string language_;
  std::vector<ShortcutConfig> shortcuts_;
  ShortcutKeywords keywords_;
  std::string command_prefix_;
  std::string web_prefix_;
};

}  // namespace vemra::dynamic
