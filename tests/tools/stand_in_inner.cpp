// Stands in for the application under the launcher: writes its arguments, working folder and
// the launcher's variables to $STAND_IN_LOG (UTF-8) and ends with $STAND_IN_EXIT.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "updates/process.h"
#include "utils/native_path.h"

int main(int argc, char** argv) {
  using namespace vemra;
  const auto log = env_path("STAND_IN_LOG");
  if (!log) return 99;
  std::ofstream out(*log, std::ios::app | std::ios::binary);
  const std::vector<std::string> args = updates::program_arguments(argc, argv);
  for (std::size_t i = 1; i < args.size(); ++i) out << "arg " << args[i] << "\n";
  out << "cwd " << path_text(std::filesystem::current_path()) << "\n";
  for (const char* name : {"VEMRA_PORTABLE_EXECUTABLE", "VEMRA_BUNDLED_PLUGIN_DIR", "VEMRA_WRAPPER_PID", "VEMRA_PORTABLE_DIR"}) {
    const auto v = env_path(name);
    out << name << " " << (v ? path_text(*v) : "-") << "\n";
  }
  out.close();
#if !defined(_WIN32)
  // Stays until a signal ends it.
  if (std::getenv("STAND_IN_WAIT") != nullptr) pause();
#endif
  const auto code = env_text("STAND_IN_EXIT");
  return code ? std::atoi(code->c_str()) : 0;
}
