// The single-file launcher program.
#include <string>
#include <vector>

#include "launcher/launcher.h"

int main(int argc, char** argv) { return vemra::launcher::launcher_main(std::vector<std::string>(argv, argv + argc)); }
