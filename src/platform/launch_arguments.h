// The arguments text of a launch (one string, as results, shortcuts and launch entries carry it)
// and the argument vector it stands for. The rules are the common command-line rules: blanks
// separate, double quotes group, and backslashes are literal except before a double quote,
// where 2n backslashes give n and open or close quoting, and 2n+1 give n and a literal quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemra::platform {

std::vector<std::string> split_launch_arguments(std::string_view text);

// Quotes one argument so that split_launch_arguments gives it back unchanged: empty arguments
// and those holding blanks, tabs, line breaks or quotes are quoted; backslashes before a quote
// and at the end of a quoted argument (a folder such as "C:\My Files\") are doubled.
std::string quote_launch_argument(std::string_view arg);
std::string join_launch_arguments(const std::vector<std::string>& args);

}  // namespace vemra::platform
