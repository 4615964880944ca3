/*
 * Compares icons, prints them for traces and checks that their paths can be stored. The last two
 * visit the variant and pick a branch by type. System holds its path through a shared pointer that
 * may be null, so its path is read through get(), which turns null into an empty path.
 */
#include "core/model/icon.h"

#include "core/model/debug_text.h"

namespace vemra {

const Path& IconSpec::System::get() const {
  // Static because a reference to it is returned; a local path would be gone by then.
  static const Path kEmpty;
  return path ? *path : kEmpty;
}

bool operator==(const IconSpec::System& a, const IconSpec::System& b) {
  // Copies of an icon share one pointer, so they match without comparing paths. Different pointers
  // are compared by path, which makes a null pointer equal to an empty path.
  if (a.path == b.path) return true;
  return a.get() == b.get();
}

void debug_format_icon_spec(std::string& out, const IconSpec& icon) {
  const auto one = [&out](std::string_view name, std::string_view payload) {
    out += name;
    out += '(';
    append_debug_quoted(out, payload);
    out += ')';
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, IconSpec::Calculator>) {
          out += "Calculator";
        } else if constexpr (std::is_same_v<T, IconSpec::Resource>) {
          one("Resource", native_path_text(v.path.fs()));
        } else if constexpr (std::is_same_v<T, IconSpec::System>) {
          one("System", native_path_text(v.get().fs()));
        } else if constexpr (std::is_same_v<T, IconSpec::SystemIndexed>) {
          out += "SystemIndexed { path: ";
          append_debug_quoted(out, native_path_text(v.path.fs()));
          out += ", index: ";
          out += std::to_string(v.index);
          out += " }";
        } else if constexpr (std::is_same_v<T, IconSpec::DefaultOpen>) {
          one("DefaultOpen", native_path_text(v.path.fs()));
        } else if constexpr (std::is_same_v<T, IconSpec::Named>) {
          one("Named", v.id);
        } else {
          // This branch takes whatever is not named above, at present Remote alone. A new
          // alternative needs its own branch: with a url member it would be printed as Remote,
          // without one it would not compile.
          one("Remote", v.url);
        }
      },
      icon.value);
}

void debug_append(std::string& out, const IconSpec& icon) { debug_format_icon_spec(out, icon); }

bool icon_paths_are_utf8(const IconSpec& icon) {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // System needs its own branch: its path member is a pointer without fs(), so it would fail
        // the test below and be reported as valid unchecked.
        if constexpr (std::is_same_v<T, IconSpec::System>) {
          return path_is_valid_utf8(v.get().fs());
        } else if constexpr (requires { v.path.fs(); }) {
          return path_is_valid_utf8(v.path.fs());
        } else {
          return true;
        }
      },
      icon.value);
}

}  // namespace vemra
