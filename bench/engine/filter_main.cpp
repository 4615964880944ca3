// engine_filter QUERY [FILE]: reads one title per line (FILE or standard input), searches them as
// the launcher does (root query, best 256) and prints the titles in rank order.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/engine/execute_search.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_filter QUERY [FILE]\n");
    return 2;
  }
  std::ios::sync_with_stdio(false);
  std::ifstream file;
  if (argc > 2) {
    file.open(argv[2]);
    if (!file) {
      std::fprintf(stderr, "cannot open %s\n", argv[2]);
      return 1;
    }
  }
  std::istream& in = argc > 2 ? static_cast<std::istream&>(file) : std::cin;
  std::vector<vemra::SearchResult> index;
  std::string line;
  while (std::getline(in, line)) {
    vemra::SearchResult r;
    r.id = std::to_string(index.size());
    r.title = std::move(line);
    index.push_back(std::move(r));
  }
  auto engine = vemra::engine::create_query_engine(std::move(index), vemra::engine::QueryEngineParts{});
  std::string out;
  for (const auto& r : vemra::engine::execute_search(*engine, std::nullopt, argv[1], true)) {
    out += r.title;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
