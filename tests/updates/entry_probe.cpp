// The program entry with a stand-in run: it appends "run <cwd> <VEMRA_PORTABLE_DIR>" to the
// file named by VEMRA_PROBE_LOG, so tests can see which way a start went.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "updates/process.h"
#include "updates/program_entry.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = vemra::updates::program_arguments(argc, argv);
  vemra::startup::StartupHost host = vemra::startup::base_startup_host();
  host.run_app = [] {
    if (const char* log = std::getenv("VEMRA_PROBE_LOG")) {
      const char* portable = std::getenv("VEMRA_PORTABLE_DIR");
      std::ofstream(log, std::ios::app) << "run " << std::filesystem::current_path().string() << " "
                                        << (portable != nullptr ? portable : "-") << "\n";
    }
    return vemra::Status();
  };
  vemra::Status status = vemra::startup::run_app_main(args, host);
  if (!status.ok()) {
    const std::string report = vemra::startup::error_report(status.error());
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 1;
  }
  return 0;
}
