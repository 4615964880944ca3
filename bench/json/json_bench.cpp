// Reads and writes a ~20 MB document of result-like records with our engine and, on the same
// bytes, parses and dumps it with nlohmann-json.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "utils/json/json.h"

namespace bench {

namespace json = vemra::json;
using json::field;

// Builds one set of made-up records, writes it once as compact and once as pretty text, and times
// typed reading, tree parsing and writing over those texts. The json_descriptor overloads tie the
// C++ types to their JSON names, and the library picks them by the Tag argument. The benchmarks
// reach the shared data through fixture(), which builds it on the first call, before that
// benchmark's timed loop starts. Rates are bytes per second over the size of the text our own
// writer made, so the two engines are measured against the same figure.
enum class Category : uint8_t { Unclassified, Application, Game, Website, Document, Other };
const json::EnumDesc<Category>& json_descriptor(json::Tag<Category>) {
  // The names stand in enumerator order and nothing pairs a name with its enumerator, so both
  // lists must change together. As a local static, the descriptor is built once, on first use, and
  // the returned reference stays valid until exit.
  static const auto d = json::unit_enum<Category>(
      "ResultCategory", {"Unclassified", "Application", "Game", "Website", "Document", "Other"});
  return d;
}

struct Metadata {
  std::vector<std::string> keywords;
  std::vector<std::string> context;
  std::vector<std::string> technical;
};
const json::RecordDesc<Metadata>& json_descriptor(json::Tag<Metadata>) {
  static const auto d = json::record<Metadata>("SearchMetadata",
      field<&Metadata::keywords>("keywords"), field<&Metadata::context>("context"),
      field<&Metadata::technical>("technical")).all_default();
  return d;
}

struct Calculator {};
struct Resource {
  std::filesystem::path path;
};
struct SystemIndexed {
  std::filesystem::path path;
  int32_t index = 0;
};
struct Named {
  std::string id;
};
// A type of its own instead of an alias, so that the json_descriptor overload below belongs to
// Icon and not to the bare std::variant.
struct Icon : std::variant<Calculator, Resource, SystemIndexed, Named> {
  using variant::variant;
};
const json::EnumDesc<Icon>& json_descriptor(json::Tag<Icon>) {
  // The cases follow the order of the variant's alternatives. unit("Calculator") names no C++
  // type, so keep that order when an alternative is added.
  static const auto d = json::variant_enum<Icon>("IconSpec", json::unit("Calculator"),
      json::newtype<&Resource::path>("Resource"),
      json::struct_variant("SystemIndexed", field<&SystemIndexed::path>("path"),
                           field<&SystemIndexed::index>("index")),
      json::newtype<&Named::id>("Named"));
  return d;
}

struct Entry {
  std::filesystem::path path;
  std::string arguments;
  std::optional<std::filesystem::path> working_directory;
  std::optional<Icon> icon;
};
const json::RecordDesc<Entry>& json_descriptor(json::Tag<Entry>) {
  static const auto d = json::record<Entry>("LaunchEntry", field<&Entry::path>("path"),
      field<&Entry::arguments>("arguments"), field<&Entry::working_directory>("working_directory"),
      field<&Entry::icon>("icon").omit_when_empty());
  return d;
}

struct Result {
  std::string id;
  std::string title;
  Category category = Category::Unclassified;
  std::vector<std::string> aliases;
  Metadata metadata;
  std::string location;
  std::filesystem::path launch_target;
  std::string launch_arguments;
  std::vector<Entry> launch_entries;
  std::optional<std::string> description;
  std::optional<Icon> icon;
  int32_t ranking_bias = 0;
  bool allow_favorite = true;
  uint64_t last_used = 0;
};
const json::RecordDesc<Result>& json_descriptor(json::Tag<Result>) {
  static const auto d = json::record<Result>("SearchResult",
      field<&Result::id>("id"), field<&Result::title>("title"),
      field<&Result::category>("category"), field<&Result::aliases>("aliases"),
      field<&Result::metadata>("metadata"), field<&Result::location>("location"),
      field<&Result::launch_target>("launch_target"),
      field<&Result::launch_arguments>("launch_arguments"),
      field<&Result::launch_entries>("launch_entries"),
      field<&Result::description>("description"), field<&Result::icon>("icon"),
      field<&Result::ranking_bias>("ranking_bias"),
      field<&Result::allow_favorite>("allow_favorite"), field<&Result::last_used>("last_used"));
  return d;
}

// Every value follows from the index, with no randomness, so each run measures the same bytes. The
// loop stops once the estimate reaches the target: 20 MiB is 20,971,520 bytes, which at 720 a
// record gives 29,128 records. A target of 0 gives an empty list.
std::vector<Result> make_records(size_t target_bytes) {
  std::vector<Result> out;
  size_t bytes = 0;
  for (size_t i = 0; bytes < target_bytes; ++i) {
    Result r;
    const std::string n = std::to_string(i);
    r.id = "exe:c:\\program files\\vendor " + n + "\\app.exe";
    // Every seventh title has quotes, which JSON must escape, and two-byte UTF-8 sequences; the
    // others are plain ASCII.
    r.title = (i % 7 == 0) ? "Rechner \"Pro\" " + n + " \xC3\xA4\xC3\xB6\xC3\xBC" : "Application " + n;
    // Adds three-byte UTF-8 and a tab that needs escaping. Both title rules meet at indexes such
    // as 0 and 77.
    if (i % 11 == 0) r.title += " \xE8\xAE\xA1\xE7\xAE\x97\xE5\x99\xA8\tTab";
    // The cast checks nothing, so the divisor has to stay equal to the number of enumerators.
    r.category = static_cast<Category>(i % 6);
    r.aliases = {"alias-" + n, "app" + n};
    r.metadata.keywords = {"tool", "utility", "kw" + n};
    r.metadata.context = {"Start menu"};
    r.location = "C:\\Program Files\\Vendor " + n;
    r.launch_target = "C:/Program Files/Vendor " + n + "/app.exe";
    r.launch_arguments = (i % 3 == 0) ? "--profile \"default\" -n" : "";
    // One to three entries: index 5 gives 1 + 5 % 3 = 3. The first has an icon, the second a
    // working directory, the third neither, so both optional fields occur filled and empty.
    for (size_t k = 0; k < 1 + i % 3; ++k) {
      Entry e;
      e.path = "C:/Users/me/Desktop/App " + n + "." + std::to_string(k) + ".lnk";
      e.arguments = "";
      if (k == 1) e.working_directory = "C:/Program Files/Vendor " + n;
      // The cast comes before the minus sign because i is unsigned and negating it would wrap.
      // Index 299 gives -299, index 300 gives 0 again.
      if (k == 0) e.icon = Icon(SystemIndexed{"C:/Windows/system32/shell32.dll", -static_cast<int32_t>(i % 300)});
      r.launch_entries.push_back(std::move(e));
    }
    if (i % 4 == 0) r.description = "Does useful things, line one.\nLine two: " + n;
    // Of five records in a row one gets a named icon, one a path icon and three none.
    if (i % 5 == 0) r.icon = Icon(Named{"weather"});
    else if (i % 5 == 1) r.icon = Icon(Resource{"icons/app" + n + ".svg"});
    // Runs from -50 to 49; the cast comes first so that the subtraction is signed.
    r.ranking_bias = static_cast<int32_t>(i % 100) - 50;
    r.allow_favorite = i % 9 != 0;
    r.last_used = 1700000000ull + i * 37;
    // A fixed estimate, so the real document size differs from the target; ReadRecordsText reports
    // the real one as document_MB.
    bytes += 720;  // about the compact size of one record
    out.push_back(std::move(r));
  }
  return out;
}

struct Fixture {
  std::vector<Result> records;
  std::string compact;
  std::string pretty;
  Fixture() {
    // Has to come before both writes, which serialise this member.
    records = make_records(20u << 20);
    (void)json::write_compact(records, compact);
    (void)json::write_pretty(records, pretty);
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Each pass builds the full vector of records and also destroys it, so freeing the strings is part
// of the time. A failed read marks the run as an error, so that an early exit is not taken for a
// fast read.
void ReadRecordsText(benchmark::State& state) {
  const std::string& doc = fixture().compact;
  for (auto _ : state) {
    auto r = json::read_text<std::vector<Result>>(doc);
    if (!r.ok()) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  // Decimal megabytes, while the target in Fixture is counted in units of 2^20.
  state.counters["document_MB"] = static_cast<double>(doc.size()) / 1e6;
}

// Same document and same target type as ReadRecordsText, so a difference between the two comes
// from the entry point.
void ReadRecordsBytes(benchmark::State& state) {
  const std::string& doc = fixture().compact;
  for (auto _ : state) {
    auto r = json::read_bytes<std::vector<Result>>(doc);
    if (!r.ok()) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// Builds a generic tree without the descriptors, which makes it the counterpart of NlohmannParse.
void ParseValueTree(benchmark::State& state) {
  const std::string& doc = fixture().compact;
  for (auto _ : state) {
    auto r = json::parse_text(doc);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// Needs no error check: with its default arguments parse throws on malformed input.
void NlohmannParse(benchmark::State& state) {
  const std::string& doc = fixture().compact;
  for (auto _ : state) {
    auto j = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void WriteRecordsCompact(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    std::string out;
    // The final size is known, so the time holds one allocation up front instead of repeated
    // growth of the string.
    out.reserve(f.compact.size());
    (void)json::write_compact(f.records, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.compact.size()));
}

void WriteRecordsPretty(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    std::string out;
    out.reserve(f.pretty.size());
    (void)json::write_pretty(f.records, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.pretty.size()));
}

void NlohmannDumpCompact(benchmark::State& state) {
  const auto& f = fixture();
  // Parsed outside the loop, so that the time covers the dump alone.
  const nlohmann::json j = nlohmann::json::parse(f.compact);
  for (auto _ : state) {
    std::string out = j.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.compact.size()));
}

void NlohmannDumpPretty(benchmark::State& state) {
  const auto& f = fixture();
  const nlohmann::json j = nlohmann::json::parse(f.compact);
  for (auto _ : state) {
    // Indents by two spaces. The rate below still divides by the size of our own pretty text, as
    // in WriteRecordsPretty.
    std::string out = j.dump(2);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.pretty.size()));
}

BENCHMARK(ReadRecordsText)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRecordsBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseValueTree)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRecordsCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRecordsPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDumpCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDumpPretty)->Unit(benchmark::kMillisecond);

}  // namespace bench

BENCHMARK_MAIN();
