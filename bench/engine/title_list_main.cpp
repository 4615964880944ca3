// engine_title_list COUNT: the titles of the generated benchmark index, one a line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "index_generator.h"

int main(int argc, char** argv) {
  std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  std::string out;
  for (const auto& r : vemra::bench::generate_index(count)) {
    out += r.title;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
