#include "platform/launch_arguments.h"

namespace vemra::platform {

std::vector<std::string> split_launch_arguments(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  bool in_arg = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_arg) out.push_back(std::move(cur));
      cur.clear();
      in_arg = false;
      ++i;
      continue;
    }
    in_arg = true;
    if (c == '\\') {
      std::size_t n = 0;
      while (i < text.size() && text[i] == '\\') {
        ++n;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        cur.append(n / 2, '\\');
        if (n % 2 == 1) {
          cur += '"';
          ++i;
        }
        // An even count leaves the quote for the next round, where it toggles quoting.
      } else {
        cur.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    cur += c;
    ++i;
  }
  if (in_arg) out.push_back(std::move(cur));
  return out;
}

std::string quote_launch_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\r\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes would escape the closing quote.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string join_launch_arguments(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += quote_launch_argument(a);
  }
  return out;
}

}  // namespace vemra::platform
