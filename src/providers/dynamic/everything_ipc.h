// The records of Everything's window-message interface, as its published layouts give them: the
// Unicode query (version 2) a client sends in WM_COPYDATA with data value 18, and the result list
// (version 2) the service sends back to the client's reply window. All fields are little-endian
// 32-bit words; texts are UTF-16.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "providers/dynamic/file_search_entry.h"
#include "utils/result.h"

namespace vemra::file_search {

// The window classes of the service's window, tried in this order.
inline constexpr std::u16string_view kEverythingWindowClass = u"EVERYTHING_TASKBAR_NOTIFICATION";
inline constexpr std::u16string_view kEverythingInstanceWindowClass = u"EVERYTHING_TASKBAR_NOTIFICATION(1.5a)";

inline constexpr std::uint32_t kEverythingQuery2CopyData = 18;
inline constexpr std::uint32_t kEverythingRequestName = 0x1;
inline constexpr std::uint32_t kEverythingRequestPath = 0x2;
inline constexpr std::uint32_t kEverythingSortNameAscending = 1;

struct EverythingQuery {
  std::uint32_t reply_window = 0;  // the client's reply window, as the low 32 bits of its handle
  std::uint32_t reply_id = 0;      // the data value the service answers with
  std::uint32_t search_flags = 0;  // match case, whole word, path, regular expression: none
  std::uint32_t offset = 0;
  std::uint32_t max_results = 0;
  std::uint32_t request_flags = kEverythingRequestName | kEverythingRequestPath;
  std::uint32_t sort_type = kEverythingSortNameAscending;
  std::u16string search;
  friend bool operator==(const EverythingQuery&, const EverythingQuery&) = default;
};

// Seven words, then the search text and its terminating NUL.
std::vector<std::uint8_t> encode_everything_query(const EverythingQuery& query);

// The query for a text, offset and count: the offset above 4294967295 is sent as 4294967295.
EverythingQuery everything_query_for(std::string_view text, std::uint64_t offset, std::uint64_t count,
                                     std::uint32_t reply_window, std::uint32_t reply_id);

// The entries of a result list, in its order. An item whose name or folder is missing (not
// requested, or outside the list) is left out; a list too short for its own header fails.
Result<std::vector<FileSearchEntry>> decode_everything_list(std::span<const std::uint8_t> list);

// The folder joined with the name: a backslash between them unless the folder ends with one.
std::string join_everything_path(std::string_view folder, std::string_view name);

// Windows: the first Everything.exe that exists of: each PATH folder's, then for each of
// ProgramFiles, ProgramFiles(x86) and LOCALAPPDATA that is set, its Everything folder's and that
// of each of its entries whose name begins with "everything" (any case). Not kept.
std::optional<std::string> locate_everything();

}  // namespace vemra::file_search
