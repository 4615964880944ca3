// The application: wires the subsystems together; holds no logic of its own.
#include <cstdio>

int main() {
  std::printf("vemra-inner %s\n", VEMRA_VERSION);
  return 0;
}
