#include "core/model/record_store.h"

#include <gtest/gtest.h>

#include <functional>

namespace vemra {
namespace {

SearchResult file_record(const std::string& path) {
  SearchResult r;
  r.id = "file:" + path;
  r.identity = r.id;
  r.title = path.substr(path.find_last_of('/') + 1);
  r.category = ResultCategory::Document;
  r.metadata.context = {path};
  r.location = path;
  r.launch_target = Path(path);
  r.source = AppSource::custom("Files");
  r.sources = {r.source};
  return r;
}

SearchResult application_record() {
  SearchResult r;
  r.id = "app:org.example.Editor";
  r.identity = "aumid:org.example.Editor";
  r.title = "Éditeur 文本";
  r.category = ResultCategory::Application;
  r.aliases = {"edit", "writer"};
  r.metadata.keywords = {"text", "notes"};
  r.metadata.technical = {"org.example.Editor"};
  r.location = "/usr/share/applications/editor.desktop";
  r.launch_target = Path("/usr//bin/editor/");  // kept as written, not as an equal path
  r.launch_arguments = "--new-window %U";
  r.launch_working_directory = Path("/home/user");
  r.source = AppSource(AppSourceKind::StartMenu);
  r.sources = {AppSource(AppSourceKind::StartMenu), AppSource(AppSourceKind::Desktop)};
  r.launch_entries = {LaunchEntry{AppSource(AppSourceKind::Desktop), Path("/home/user/Desktop/editor.desktop"),
                                  Path("/usr/bin/editor"), "", std::nullopt, IconSpec::named("edit")}};
  r.actions = {Action{Action::OpenDetail{}}, Action{Action::EnterSearchEngine{"e "}}};
  r.detail = DetailView{"Editor", "text", {}, {DetailAction{"r", "Refresh", IconSpec::named("refresh")}}, "app",
                        320, true};
  r.description = "Edits text";
  r.app_user_model_id = "org.example.Editor";
  r.package_family_name = "org.example";
  r.package_metadata = PackageMetadata{"org.example_1.0", Path("/opt/editor"), "org.example"};
  r.icon = IconSpec::system_indexed("/usr/share/icons/editor.png", -3);
  r.ranking_bias = -7;
  r.allow_favorite = false;
  r.visibility = ResultVisibility::EmptyQueryOnly;
  return r;
}

void expect_same(const RecordStore& store, std::size_t i, const SearchResult& r) {
  const SearchResult back = store.record(i);
  EXPECT_EQ(back, r);
  // Equality compares paths as paths; the store keeps their exact text.
  EXPECT_EQ(back.launch_target.native(), r.launch_target.native());
  EXPECT_EQ(back.sources.size(), r.sources.size());
  for (std::size_t s = 0; s < r.sources.size() && s < back.sources.size(); ++s) {
    EXPECT_EQ(back.sources[s].text, r.sources[s].text);
  }
  EXPECT_EQ(back.source.text, r.source.text);
  EXPECT_EQ(store.id(i), r.id);
  EXPECT_EQ(store.identity(i), r.identity);
  EXPECT_EQ(store.title(i), r.title);
  EXPECT_EQ(store.location(i), r.location);
  EXPECT_EQ(store.category(i), r.category);
  EXPECT_EQ(store.visibility(i), r.visibility);
  EXPECT_EQ(store.ranking_bias(i), r.ranking_bias);
  EXPECT_EQ(store.source(i).kind, r.source.kind);
  EXPECT_EQ(store.source(i).text, r.source.text);
  EXPECT_EQ(store.has_launch_entries(i), !r.launch_entries.empty());
  std::vector<std::string> list = {"left over"};
  store.list(i, RecordStore::List::Aliases, list);
  EXPECT_EQ(list, r.aliases);
  store.list(i, RecordStore::List::Keywords, list);
  EXPECT_EQ(list, r.metadata.keywords);
  store.list(i, RecordStore::List::Context, list);
  EXPECT_EQ(list, r.metadata.context);
  store.list(i, RecordStore::List::Technical, list);
  EXPECT_EQ(list, r.metadata.technical);
}

TEST(RecordStore, GivesBackEveryRecordAsAdded) {
  struct Case {
    const char* what;
    std::function<SearchResult()> make;
  };
  const Case cases[] = {
      {"empty record", [] { return SearchResult{}; }},
      {"file record, texts inside each other", [] { return file_record("/usr/share/doc/bash/README"); }},
      {"every part set", [] { return application_record(); }},
      {"no sources", [] {
         SearchResult r = file_record("/a/b");
         r.sources.clear();
         return r;
       }},
      {"one source other than its own", [] {
         SearchResult r = file_record("/a/b");
         r.sources = {AppSource::custom("Other")};
         return r;
       }},
      {"a named source with a text", [] {
         SearchResult r = file_record("/a/b");
         r.source = AppSource(AppSourceKind::StartMenu, "kept");
         r.sources = {AppSource(AppSourceKind::StartMenu)};
         return r;
       }},
      {"a text equal to a piece of another", [] {
         SearchResult r = file_record("/srv/notes/notes");
         r.aliases = {"notes", "srv/n", "/srv/notes/notes", "not in it"};
         return r;
       }},
      {"only an icon", [] {
         SearchResult r = file_record("/x");
         r.icon = IconSpec::default_open("/x");
         return r;
       }},
      {"each kind of icon, on the record and on its launch entries", [] {
         SearchResult r = file_record("/srv/pictures/cat.png");
         r.icon = IconSpec::resource("/srv/pictures/cat.png");
         const IconSpec kinds[] = {IconSpec::calculator(),
                                   IconSpec::system("/usr/bin/cat"),
                                   IconSpec::system_indexed("/srv/pictures/cat.png", 2),
                                   IconSpec::default_open("/srv"),
                                   IconSpec::named("calc"),
                                   IconSpec::remote("https://example.org/cat.png"),
                                   IconSpec{IconSpec::System{}}};
         for (const IconSpec& icon : kinds) {
           r.launch_entries.push_back(LaunchEntry{AppSource::custom("Files"), Path("/srv/pictures/cat.png"),
                                                  Path("/srv/pictures"), "-x", Path(""), icon});
         }
         r.launch_entries.push_back(LaunchEntry{});
         return r;
       }},
      {"empty optional texts stay apart from none", [] {
         SearchResult r = file_record("/e");
         r.description = "";
         r.package_family_name = "";
         r.launch_working_directory = Path("");
         return r;
       }},
      {"more launch entries than a row counts", [] {
         SearchResult r = file_record("/entries");
         for (int k = 0; k < 260; ++k) {
           r.launch_entries.push_back(LaunchEntry{AppSource(AppSourceKind::Desktop), Path("/e"),
                                                  Path("/e" + std::to_string(k)), "", std::nullopt, std::nullopt});
         }
         return r;
       }},
      {"more list entries than a row counts", [] {
         SearchResult r = file_record("/many");
         for (int k = 0; k < 300; ++k) r.metadata.keywords.push_back("k" + std::to_string(k));
         return r;
       }},
      {"texts larger than an arena chunk", [] {
         SearchResult r = file_record("/big");
         r.title = std::string(5 << 20, 't');
         r.metadata.context = {std::string(3 << 20, 'c')};
         return r;
       }},
  };
  // Every case alone, and all in one store among file records, so that neighbours do not mix.
  std::vector<SearchResult> all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordStore alone;
    const SearchResult r = c.make();
    alone.add(r);
    expect_same(alone, 0, r);
    all.push_back(file_record("/before/" + std::string(c.what)));
    all.push_back(r);
  }
  RecordStore store;
  for (const SearchResult& r : all) store.add(r);
  ASSERT_EQ(store.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    expect_same(store, i, all[i]);
  }
}

TEST(RecordStore, RecordsSpreadOverManyChunksStayWholeAfterShrinking) {
  // 300 KB of text a record, written once though five fields hold it: a chunk takes about ten,
  // so records begin new chunks and the last one is shrunk; records added after shrinking go
  // to a chunk of their own.
  std::vector<SearchResult> records;
  for (int i = 0; i < 25; ++i) {
    SearchResult r = file_record("/data/" + std::to_string(i) + std::string((300 << 10) - 300 * i, 'p'));
    r.aliases = {std::to_string(i)};
    records.push_back(r);
  }
  RecordStore store;
  for (std::size_t i = 0; i + 2 < records.size(); ++i) store.add(records[i]);
  store.shrink_to_fit();
  store.add(records[records.size() - 2]);
  store.add(records.back());
  store.shrink_to_fit();
  ASSERT_EQ(store.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    expect_same(store, i, records[i]);
  }
}

}  // namespace
}  // namespace vemra
