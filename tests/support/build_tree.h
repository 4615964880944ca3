// Files of the build tree, named by the build with their Linux paths, as a Windows test under
// wine reaches them: through the Z: drive.
#pragma once

#include <filesystem>
#include <string>

#include "utils/native_path.h"

namespace vemra::test {

inline std::filesystem::path from_build_tree(const char* unix_path) {
  std::string p = std::string("Z:") + unix_path;
  for (char& c : p) c = c == '/' ? '\\' : c;
  return path_from_utf8(p);
}

}  // namespace vemra::test
