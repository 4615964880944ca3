// The application program: everything happens in the run.
#include <cstdio>

#include "app/app_run.h"

int main(int argc, char** argv) {
  vemra::Status status = vemra::app::run_app(argc, argv);
  if (!status.ok()) {
    std::fprintf(stderr, "vemra-inner: %s\n", status.error().chain().c_str());
    return 1;
  }
  return 0;
}
