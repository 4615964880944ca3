// The Exec key of desktop entries: splitting it into an argument vector with its quoting rules,
// expanding the field codes, and writing a safe Exec value. The result is always an argument
// vector; nothing here is ever handed to a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::platform {

// Splits an Exec value (already string-unescaped) at blanks; double-quoted arguments may hold
// reserved characters, with \" \` \$ \\ as the escapes inside quotes. Field codes stay as written.
// Single quotes are read as installed entries use them. An unterminated quote or an empty line
// is an error; other reserved characters outside quotes are taken literally.
Result<std::vector<std::string>> split_exec_line(std::string_view exec);

struct ExecContext {
  std::vector<std::string> items;  // files or URLs handed to the program, in order
  std::string icon;                // the entry's Icon key, for %i
  std::string name;                // the entry's translated Name, for %c
  std::string entry_path;          // the entry's own file, for %k
};

// Splits and expands: %f/%u take the first item, %F/%U all of them (a file:// URL becomes a
// path for %f/%F), %i becomes "--icon" and the icon when there is one, %c the name, %k the
// entry's path, %% a percent sign; the deprecated %d %D %n %N %v %m are dropped. A field code
// standing alone that expands to nothing removes the argument. Field codes inside quotes are
// left alone (the format leaves them undefined), except "%%". An unknown field code is an error.
Result<std::vector<std::string>> expand_exec(std::string_view exec, const ExecContext& context);

// One argument written for an Exec line: quoted with the needed escapes when it holds a
// reserved character or is empty; "%" is doubled. The result still needs escape_desktop_value.
std::string quote_exec_argument(std::string_view arg);

// A "file://" URL to a local path (percent-decoded); other texts pass through.
std::string file_url_to_path(std::string_view item);

}  // namespace vemra::platform
