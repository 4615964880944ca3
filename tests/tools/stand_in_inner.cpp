// Stands in for the application under the launcher: writes its arguments, working folder and
// the launcher's variables to $STAND_IN_LOG and ends with $STAND_IN_EXIT.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

int main(int argc, char** argv) {
  const char* log = std::getenv("STAND_IN_LOG");
  if (log == nullptr) return 99;
  std::ofstream out(log, std::ios::app);
  for (int i = 1; i < argc; ++i) out << "arg " << argv[i] << "\n";
  out << "cwd " << std::filesystem::current_path().string() << "\n";
  for (const char* name : {"VEMRA_PORTABLE_EXECUTABLE", "VEMRA_BUNDLED_PLUGIN_DIR", "VEMRA_WRAPPER_PID", "VEMRA_PORTABLE_DIR"}) {
    const char* v = std::getenv(name);
    out << name << " " << (v != nullptr ? v : "-") << "\n";
  }
  out.close();
  // Stays until a signal ends it.
  if (std::getenv("STAND_IN_WAIT") != nullptr) pause();
  const char* code = std::getenv("STAND_IN_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
