// Build step of the single-file launcher: the launcher program with the application, its
// runtime libraries and the plugin bundle appended.
//   vemra-pack OUT STUB PLUGINS_FOLDER NAME=FILE...   (the first item is the application)
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/launcher_system.h"
#include "launcher/payload.h"
#include "launcher/plugin_bundle.h"
#include "updates/process.h"
#include "utils/atomic_write.h"
#include "utils/bounded_read.h"
#include "utils/native_path.h"

namespace {

constexpr std::size_t kItemLimit = std::size_t{4} << 30;

int fail(const vemra::Error& e) {
  std::fprintf(stderr, "vemra-pack: %s\n", e.chain().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vemra;
  // UTF-8 on every system (on Windows read from the wide command line).
  const std::vector<std::string> args = updates::program_arguments(argc, argv);
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: vemra-pack OUT STUB PLUGINS_FOLDER NAME=FILE...\n");
    return 2;
  }
  auto stub = read_file_limited(path_from_utf8(args[2]), kItemLimit);
  if (!stub.ok()) return fail(stub.error());
  launcher::Payload payload;
  for (std::size_t i = 4; i < args.size(); ++i) {
    const std::string& spec = args[i];
    const auto eq = spec.find('=');
    if (eq == std::string::npos) return fail(Error("an item is NAME=FILE: " + spec));
    auto data = read_file_limited(path_from_utf8(spec.substr(eq + 1)), kItemLimit);
    if (!data.ok()) return fail(std::move(data).error().context("read " + spec.substr(eq + 1)));
    payload.items.push_back({spec.substr(0, eq), std::move(data).value()});
  }
  payload.build_id = launcher::build_id_of(payload.items.front().data);
  auto plugins = launcher::collect_plugin_files(path_from_utf8(args[3]));
  if (!plugins.ok()) return fail(plugins.error());
  payload.items.push_back({launcher::kBundleItem, launcher::write_bundle(*plugins)});
  const std::string out = launcher::append_payload(std::move(stub).value(), payload);
  const std::filesystem::path target = path_from_utf8(args[1]);
  if (Status s = atomic_write_file(target, out); !s.ok()) return fail(s.error());
  launcher::make_runnable(target);
  return 0;
}
