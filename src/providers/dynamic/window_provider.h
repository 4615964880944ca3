// Open windows: every titled top-level window of another program as a row whose action switches
// to it, and the "< " session that lists them alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/search_provider.h"
#include "platform/window_list.h"

namespace vemra::dynamic {

// One enumerated window, as the desktop's window list gives it.
using OpenWindowSnapshot = platform::OpenWindowEntry;

// Enumerates the eligible windows, front-most first, at most platform::kMaxOpenWindows. The
// application backs it with the desktop's window list; it is called on every query that shows
// windows, since nothing is cached.
using OpenWindowLister = std::function<std::vector<OpenWindowSnapshot>()>;

inline constexpr std::string_view kWindowsSessionId = "windows";
inline constexpr std::string_view kWindowsSessionPrefix = "< ";
inline constexpr std::string_view kWindowsEntryId = "windows:entry";
inline constexpr std::string_view kWindowsEmptyId = "windows:empty";

// The row of the empty query that enters the session.
SearchResult open_windows_entry(std::string_view language);
// The row of one window; none for a blank title or a zero window or process id.
std::optional<SearchResult> window_snapshot_to_result(const OpenWindowSnapshot& snapshot);

class OpenWindowsProvider : public engine::SessionProvider {
 public:
  explicit OpenWindowsProvider(OpenWindowLister lister, std::string language = "system")
      : lister_(std::move(lister)), language_(std::move(language)) {}

  std::optional<SearchEngineSession> match_search_engine(std::string_view raw_text) override;
  std::vector<SearchResult> search(std::string_view text) override;
  std::optional<SearchResult> empty_state_row(const SearchEngineSession& session, std::string_view text) override;
  std::vector<SearchResult> search_engine(const engine::QueryContext& context) override;
  bool owns_search_engine(const SearchEngineSession& session) override;
  std::optional<std::string> entry_engine_prefix(std::string_view result_id) override;
  std::optional<SearchResult> engine_entry(const SearchEngineSession& session) override;
  void set_language(const std::string& language) override { language_ = language; }

  // One row per eligible window, in enumeration order.
  std::vector<SearchResult> list_open_windows();

 private:
  OpenWindowLister lister_;
  std::string language_;
};

}  // namespace vemra::dynamic
