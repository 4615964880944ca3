#include "plugin/host/plugin_files.h"

#include "utils/file_access.h"

namespace vemra::plugin {

Result<std::string> read_plugin_file(const std::filesystem::path& path, const std::filesystem::path& plugin_dir,
                                     std::string_view what, std::size_t limit) {
  const std::string shown = path.string();
  const std::string kind(what);
  auto resolved = resolved_path(path);
  auto folder = resolved_path(plugin_dir);
  if (!resolved.ok()) return std::move(resolved).error().context("read " + kind + " metadata " + shown);
  if (!folder.ok()) return std::move(folder).error().context("read " + kind + " metadata " + shown);
  const auto outside = [&] { return Error(kind + " " + shown + " is outside the plugin folder"); };
  if (!is_below_folder(*resolved, *folder)) return outside();
  auto file = open_for_reading(*resolved);
  if (!file.ok()) return std::move(file).error().context("open " + kind + " " + shown);
  // The open file's own path: a link changed since the check above cannot lead out.
  if (!is_below_folder(file->resolved(), *folder)) return outside();
  if (file->facts().kind != FileKind::Regular) return Error(kind + " " + shown + " is not a regular file");
  if (file->facts().size > limit) return Error(kind + " " + shown + " exceeds " + std::to_string(limit) + " bytes");
  return std::move(*file).read_limited(limit);
}

}  // namespace vemra::plugin
