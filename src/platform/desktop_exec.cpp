/*
 * Turns an Exec value into an argument vector in two passes. The tokenizer cuts the text at blanks
 * and removes the quoting, but remembers per character whether it was quoted. Splitting drops
 * those marks, while expansion reads them to decide which percent signs start field codes. Because
 * items are inserted after the cutting, a file name with blanks stays one argument. The quoting
 * function works the other way, and its output is read back by the same tokenizer.
 */
#include "platform/desktop_exec.h"

#include <optional>

#include "utils/text.h"

namespace vemra::platform {

namespace {

// The percent sign is not in this set, so a backslash before it outside quotes stays literal and
// the field code after it still counts.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// One argument of the Exec line with the parts that were quoted marked, so that field codes are
// expanded only outside quotes.
struct ExecToken {
  std::string text;
  // Must grow in step with text: expand_exec indexes both with the same position.
  std::vector<bool> quoted;  // per character of text
};

// Quoted and bare parts that touch form one token: a"b c"d gives the text ab cd, with only the
// middle three characters marked as quoted.
Result<std::vector<ExecToken>> tokenize(std::string_view exec) {
  std::vector<ExecToken> tokens;
  ExecToken cur;
  bool in_token = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == ' ' || c == '\t') {
      if (in_token) tokens.push_back(std::move(cur));
      // Text and marks are reset together, since a moved-from token has no state to rely on.
      // Repeated blanks land here too and add no token.
      cur = {};
      in_token = false;
      continue;
    }
    // Set before the quote checks, so that "" still yields an empty argument although it adds no
    // character.
    in_token = true;
    if (c == '"') {
      bool closed = false;
      for (++i; i < exec.size(); ++i) {
        const char q = exec[i];
        if (q == '"') {
          closed = true;
          break;
        }
        // Only these four characters lose their backslash; in "a\nb" the backslash is kept as an
        // ordinary character.
        if (q == '\\' && i + 1 < exec.size() &&
            std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
          ++i;
        }
        cur.text += exec[i];
        cur.quoted.push_back(true);
      }
      if (!closed) return Error("Exec line has an unterminated quote");
      continue;
    }
    if (c == '\'') {
      // Not in the format, but common in installed entries; read as the usual readers do.
      bool closed = false;
      // No escapes apply here: a backslash is copied, and the next single quote ends the part.
      for (++i; i < exec.size(); ++i) {
        if (exec[i] == '\'') {
          closed = true;
          break;
        }
        cur.text += exec[i];
        cur.quoted.push_back(true);
      }
      if (!closed) return Error("Exec line has an unterminated quote");
      continue;
    }
    if (c == '\\' && i + 1 < exec.size() && kReserved.find(exec[i + 1]) != std::string_view::npos) {
      // Outside quotes the format asks for quoting, but an escaped character is read as meant.
      cur.text += exec[++i];
      cur.quoted.push_back(true);
      continue;
    }
    // Other reserved characters outside quotes are taken literally: no shell ever sees them.
    cur.text += c;
    cur.quoted.push_back(false);
  }
  if (in_token) tokens.push_back(std::move(cur));
  // A line holding only "" passes this check, because it has one empty token; expand_exec rejects
  // it later for naming no program.
  if (tokens.empty()) return Error("Exec line is empty");
  return tokens;
}

}  // namespace

Result<std::vector<std::string>> split_exec_line(std::string_view exec) {
  VEMRA_TRY_ASSIGN(auto tokens, tokenize(exec));
  std::vector<std::string> out;
  for (auto& t : tokens) out.push_back(std::move(t.text));
  return out;
}

std::string file_url_to_path(std::string_view item) {
  if (item.substr(0, 7) != "file://") return std::string(item);
  auto rest = item.substr(7);
  // "file://host/path": only an empty host or localhost names this machine.
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::string(item);
  const auto host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::string(item);
  rest = rest.substr(slash);
  std::string out = percent_decode(rest);
  return out;
}

Result<std::vector<std::string>> expand_exec(std::string_view exec, const ExecContext& ctx) {
  VEMRA_TRY_ASSIGN(auto tokens, tokenize(exec));
  // Parallel to ctx.items: the path codes read this list, the URL codes read the items as given.
  std::vector<std::string> files;
  for (const auto& item : ctx.items) files.push_back(file_url_to_path(item));
  std::vector<std::string> out;
  for (const auto& tok : tokens) {
    const auto& s = tok.text;
    // A field code that stands alone may become several arguments or none.
    if (s.size() == 2 && s[0] == '%' && !tok.quoted[0]) {
      switch (s[1]) {
        case 'f':
          if (!files.empty()) out.push_back(files.front());
          continue;
        case 'u':
          if (!ctx.items.empty()) out.push_back(ctx.items.front());
          continue;
        case 'F':
          out.insert(out.end(), files.begin(), files.end());
          continue;
        case 'U':
          out.insert(out.end(), ctx.items.begin(), ctx.items.end());
          continue;
        case 'i':
          if (!ctx.icon.empty()) {
            out.push_back("--icon");
            out.push_back(ctx.icon);
          }
          continue;
        case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
          continue;
        default:
          break;
      }
    }
    std::string arg;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Has to come before the quoted copy below, which would keep both signs. It lets "50%% off"
      // come out as 50% off, the form quote_exec_argument writes.
      if (s[i] == '%' && tok.quoted[i] && i + 1 < s.size() && s[i + 1] == '%') {
        arg += '%';  // a literal percent is written doubled, quoted or not
        ++i;
        continue;
      }
      if (s[i] != '%' || tok.quoted[i]) {
        arg += s[i];
        continue;
      }
      if (i + 1 == s.size()) return Error("Exec line ends in a lone '%'");
      const char code = s[++i];
      switch (code) {
        case '%': arg += '%'; break;
        // Inside a longer word a list code cannot become several arguments, so only the first item
        // is used: --open=%F with a and b gives --open=a.
        case 'f': case 'F': if (!files.empty()) arg += files.front(); break;
        case 'u': case 'U': if (!ctx.items.empty()) arg += ctx.items.front(); break;
        case 'c': arg += ctx.name; break;
        case 'k': arg += ctx.entry_path; break;
        case 'i': arg += ctx.icon; break;
        case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break;
        default: return Error(std::string("Exec line has an unknown field code %") + code);
      }
    }
    out.push_back(std::move(arg));
  }
  // Reached with an empty vector when, for instance, the line is just %f and there are no items.
  if (out.empty() || out.front().empty()) return Error("Exec line names no program");
  return out;
}

// The percent signs are doubled first, and this adds no reserved character, so testing the
// original argument is enough. The value 50% becomes 50%% without quotes, and a b$ becomes "a
// b\$".
std::string quote_exec_argument(std::string_view arg) {
  std::string doubled;
  for (char c : arg) {
    doubled += c;
    if (c == '%') doubled += '%';
  }
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string_view::npos) return doubled;
  std::string out = "\"";
  for (char c : doubled) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace vemra::platform
