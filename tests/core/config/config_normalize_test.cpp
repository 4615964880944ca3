/*
 * Checks the repair step that turns any readable configuration into one with allowed values. A
 * table of cases drives the main test: one function changes a default record, normalize_config
 * works on that record in place, and a second function inspects the outcome. Out-of-range numbers
 * move to the nearest bound, unknown words fall back to a default, and list entries that cannot be
 * used are dropped. Older ways of storing order, by priorities or weights, are turned into plain
 * lists. The last tests cover settings handed over from the former file-search plugin, folders
 * that are missing, and small text helpers.
 */
#include "core/config/config_normalize.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vemra {
namespace {

using Strings = std::vector<std::string>;

// Builds a URL shortcut with the fields such an entry needs, so that a case can spoil a single
// field and be sure that this is what decides the outcome. Mode keeps its default.
ShortcutConfig url_shortcut(std::string name, std::string prefix, std::string url_template) {
  ShortcutConfig s;
  s.name = std::move(name);
  s.prefix = std::move(prefix);
  s.type = "url";
  s.url_template = std::move(url_template);
  return s;
}

// A stored value, and what the normalised record must hold.
struct Case {
  const char* name;
  // Applied to a fresh default record, so it needs to set only the fields that matter for the
  // case.
  std::function<void(Config&)> stored;
  // Uses EXPECT for plain values, and ASSERT before indexing a list, because reading past its end
  // would be undefined.
  std::function<void(const Config&)> check;
};

TEST(NormalizeConfig, RepairsEveryStoredValueIntoItsAllowedForm) {
  // A width of 300 becomes 420 and one of 5000 becomes 1200, while height has a lower bound only.
  // White space is not treated the same way everywhere: hotkey, font family, accent colour and
  // keywords are trimmed, including the wide blank U+3000, but " dark" is not accepted as a theme.
  // If one of the two shortcut keywords clashes with the other, ignoring case, both go back to
  // their defaults.
  const std::vector<Case> cases = {
      {"width below range", [](Config& c) { c.window_width = 300; },
       [](const Config& c) { EXPECT_EQ(c.window_width, 420u); }},
      {"width above range", [](Config& c) { c.window_width = 5000; },
       [](const Config& c) { EXPECT_EQ(c.window_width, 1200u); }},
      {"height raised", [](Config& c) { c.window_height = 100; },
       [](const Config& c) { EXPECT_EQ(c.window_height, 350u); }},
      {"height has no upper bound", [](Config& c) { c.window_height = 5000; },
       [](const Config& c) { EXPECT_EQ(c.window_height, 5000u); }},
      {"row height raised", [](Config& c) { c.list_item_height = 20; },
       [](const Config& c) { EXPECT_EQ(c.list_item_height, 36u); }},
      {"row height lowered", [](Config& c) { c.list_item_height = 200; },
       [](const Config& c) { EXPECT_EQ(c.list_item_height, 96u); }},
      {"font size lowered", [](Config& c) { c.font_size = 30; },
       [](const Config& c) { EXPECT_EQ(c.font_size, 20u); }},
      {"font size raised", [](Config& c) { c.font_size = 0; },
       [](const Config& c) { EXPECT_EQ(c.font_size, 11u); }},
      {"font family trimmed", [](Config& c) { c.font_family = "\u3000 Noto Sans\t"; },
       [](const Config& c) { EXPECT_EQ(c.font_family, "Noto Sans"); }},
      {"hotkey trimmed", [](Config& c) { c.hotkey = "  Alt+K "; },
       [](const Config& c) { EXPECT_EQ(c.hotkey, "Alt+K"); }},
      {"blank hotkey", [](Config& c) { c.hotkey = " \n"; },
       [](const Config& c) { EXPECT_EQ(c.hotkey, "Ctrl+Ctrl"); }},
      {"renderer compared exactly", [](Config& c) { c.renderer = "Skia"; },
       [](const Config& c) { EXPECT_EQ(c.renderer, kRendererDefault); }},
      {"renderer kept", [](Config& c) { c.renderer = "skia-opengl"; },
       [](const Config& c) { EXPECT_EQ(c.renderer, "skia-opengl"); }},
      {"software renderer kept", [](Config& c) { c.renderer = "software"; },
       [](const Config& c) { EXPECT_EQ(c.renderer, "software"); }},
      {"theme not trimmed", [](Config& c) { c.theme = " dark"; },
       [](const Config& c) { EXPECT_EQ(c.theme, "system"); }},
      {"theme kept", [](Config& c) { c.theme = "light"; },
       [](const Config& c) { EXPECT_EQ(c.theme, "light"); }},
      {"language case-sensitive", [](Config& c) { c.language = "zh-cn"; },
       [](const Config& c) { EXPECT_EQ(c.language, "system"); }},
      {"accent colour lower-cased", [](Config& c) { c.accent_color = "  #ABCDEF "; },
       [](const Config& c) { EXPECT_EQ(c.accent_color, "#abcdef"); }},
      {"accent without hash", [](Config& c) { c.accent_color = "abcdef"; },
       [](const Config& c) { EXPECT_EQ(c.accent_color, ""); }},
      {"accent short form", [](Config& c) { c.accent_color = "#abc"; },
       [](const Config& c) { EXPECT_EQ(c.accent_color, ""); }},
      {"accent with alpha", [](Config& c) { c.accent_color = "#aabbccdd"; },
       [](const Config& c) { EXPECT_EQ(c.accent_color, ""); }},
      {"accent keeps leading zeros", [](Config& c) { c.accent_color = "#00000A"; },
       [](const Config& c) { EXPECT_EQ(c.accent_color, "#00000a"); }},
      {"accent system", [](Config& c) { c.accent_color = "SYSTEM"; },
       [](const Config& c) { EXPECT_EQ(c.accent_color, "system"); }},
      {"backend folded", [](Config& c) { c.file_search_backend = " Everything "; },
       [](const Config& c) { EXPECT_EQ(c.file_search_backend, "everything"); }},
      {"backend unknown", [](Config& c) { c.file_search_backend = "windows"; },
       [](const Config& c) { EXPECT_EQ(c.file_search_backend, "auto"); }},
      {"backend empty", [](Config& c) { c.file_search_backend = ""; },
       [](const Config& c) { EXPECT_EQ(c.file_search_backend, "auto"); }},
      {"file keyword with blank", [](Config& c) { c.file_search_keyword = "f f"; },
       [](const Config& c) { EXPECT_EQ(c.file_search_keyword, "e"); }},
      {"file keyword trimmed", [](Config& c) { c.file_search_keyword = " find "; },
       [](const Config& c) { EXPECT_EQ(c.file_search_keyword, "find"); }},
      {"keywords with white space and empty",
       [](Config& c) { c.shortcut_keywords = {"a b", ""}; },
       [](const Config& c) { EXPECT_EQ(c.shortcut_keywords, (ShortcutKeywords{"w", ">"})); }},
      {"keywords equal ignoring case", [](Config& c) { c.shortcut_keywords = {"x", "X"}; },
       [](const Config& c) { EXPECT_EQ(c.shortcut_keywords, (ShortcutKeywords{"w", ">"})); }},
      {"keywords trimmed", [](Config& c) { c.shortcut_keywords = {" s ", " !"}; },
       [](const Config& c) { EXPECT_EQ(c.shortcut_keywords, (ShortcutKeywords{"s", "!"})); }},
      {"extensions cleaned",
       [](Config& c) { c.providers.indexed_extensions = {" .EXE", "exe", "..lnk", "", "."}; },
       [](const Config& c) { EXPECT_EQ(c.providers.indexed_extensions, (Strings{"exe", "lnk"})); }},
      {"extensions sorted", [](Config& c) { c.providers.indexed_extensions = {"url", "Desktop", "lnk"}; },
       [](const Config& c) {
         // Extensions are lower-cased before sorting. In plain byte order "Desktop" would come
         // first because of its capital, so "url", "Desktop", "lnk" shows the sorting only through
         // the other two.
         EXPECT_EQ(c.providers.indexed_extensions, (Strings{"desktop", "lnk", "url"}));
       }},
      {"result order user first",
       [](Config& c) { c.result_order = {"Window", "nonsense", "window", "calculator"}; },
       [](const Config& c) {
         // The stored names come first: "Window" is lower-cased, "nonsense" is dropped and the
         // second "window" is a repeat. The kinds the user did not mention follow in their default
         // order, so the list is complete and a kind missing from an older file still gets a
         // place.
         EXPECT_EQ(c.result_order,
                   (Strings{"window", "calculator", "application", "control_panel", "settings",
                            "game", "document", "bookmark", "other", "unclassified", "website"}));
       }},
      {"priorities replace the order",
       [](Config& c) {
         // Both old and new forms are present. The priorities win, and the stored order is ignored
         // altogether, which is why "bookmark" does not come first below.
         c.result_order = {"bookmark"};
         c.result_priorities = {{"website", 100}};
       },
       [](const Config& c) {
         EXPECT_EQ(c.result_order,
                   (Strings{"website", "calculator", "application", "control_panel", "settings",
                            "game", "document", "bookmark", "window", "other", "unclassified"}));
         // Cleared once they have been turned into an order; otherwise they would override, on the
         // next load, any order the user sets later.
         EXPECT_TRUE(c.result_priorities.empty());
       }},
      {"priorities clamped and stable",
       [](Config& c) { c.result_priorities = {{"other", 1000}, {"calculator", -5}, {"game", 15}}; },
       [](const Config& c) {
         // other 0+100, game 15+15, calculator 35-5 ties application 30 and stays first.
         EXPECT_EQ(c.result_order,
                   (Strings{"other", "calculator", "application", "game", "control_panel",
                            "settings", "document", "bookmark", "window", "unclassified",
                            "website"}));
       }},
      {"plugin weights become the order",
       [](Config& c) {
         // Inserted as b, a, c, to show that the outcome depends on the weight and the id and not
         // on the order of insertion.
         c.plugins["b"].weight = 5;
         c.plugins["a"].weight = 5;
         c.plugins["c"].weight = 0;
       },
       [](const Config& c) {
         // The higher weight comes first, and equal weights follow the order of the ids: a and b
         // share 5, so a leads. A plugin with weight 0 is listed too, at the end.
         EXPECT_EQ(c.plugin_order, (Strings{"a", "b", "c"}));
         // The weights are reset after use, so the list remains the only source of the order.
         for (const auto& [id, plugin] : c.plugins) EXPECT_EQ(plugin.weight, 0) << id;
       }},
      {"stored plugin order beats weights",
       [](Config& c) {
         // Lower-cased and trimmed, the first two entries are the same id, and the blank one names
         // nothing, so one entry remains.
         c.plugin_order = {" Calc ", "calc", ""};
         c.plugins["a"].weight = 9;
       },
       [](const Config& c) {
         // "a" is not added despite its weight of 9, and "calc" stays although no plugin entry has
         // that id: the list is cleaned but not matched against the plugins.
         EXPECT_EQ(c.plugin_order, (Strings{"calc"}));
         // The weight is reset even when it had no influence on the order.
         EXPECT_EQ(c.plugins.at("a").weight, 0);
       }},
      {"plugin ids folded, last stored id wins",
       [](Config& c) {
         c.plugins.clear();
         // This entry and the next fold to the same id, "notes", but disagree on enabled, which
         // shows which of them is kept. The blank id below must vanish and not become an entry
         // with an empty name.
         c.plugins["Notes"].enabled = false;
         c.plugins[" notes"].enabled = true;
         c.plugins["  "].enabled = false;
       },
       [](const Config& c) {
         ASSERT_EQ(c.plugins.size(), 1u);
         // "Notes" sorts after " notes" in byte order.
         EXPECT_FALSE(c.plugins.at("notes").enabled);
       }},
      {"former file-search plugin dropped",
       [](Config& c) {
         // The former plugin has to be dropped before ids are folded. The other way round, both
         // entries would become "everything" and the second would be lost as well.
         c.plugins["everything"] = {};
         c.plugins["Everything"] = {};
         c.plugin_order = {"everything", "calc"};
       },
       [](const Config& c) {
         // Only the exact id is the former plugin; a look-alike folds to an ordinary entry.
         EXPECT_EQ(c.plugins.size(), 1u);
         EXPECT_EQ(c.plugin_order, (Strings{"calc"}));
       }},
      {"shortcut fields cleaned",
       [](Config& c) {
         // Blanks surround the name, the prefix and the template here, and type, mode and
         // description get theirs below, so each cleaned field is covered.
         ShortcutConfig s = url_shortcut(" Docs ", "  d  ", " https://d.example/?q={query} ");
         s.type = " URL ";
         s.mode = " Panel";
         s.description = " about ";
         c.shortcuts = {s};
       },
       [](const Config& c) {
         ASSERT_EQ(c.shortcuts.size(), 1u);
         const ShortcutConfig& s = c.shortcuts[0];
         EXPECT_EQ(s.name, "Docs");
         // The one blank at the end is part of the stored prefix: the text is trimmed first and
         // then given exactly one, so "  d  " becomes "d ".
         EXPECT_EQ(s.prefix, "d ");
         EXPECT_EQ(s.type, "url");
         EXPECT_EQ(s.mode, "panel");
         EXPECT_EQ(s.url_template, "https://d.example/?q={query}");
         EXPECT_EQ(s.description, "about");
       }},
      {"shortcut prefixes unique",
       [](Config& c) {
         // The prefixes differ as stored but both become "g ", so uniqueness has to be decided
         // after cleaning. The earlier entry stays.
         c.shortcuts = {url_shortcut("One", "g", "https://a/{query}"),
                        url_shortcut("Two", " g ", "https://b/{query}")};
       },
       [](const Config& c) {
         ASSERT_EQ(c.shortcuts.size(), 1u);
         EXPECT_EQ(c.shortcuts[0].name, "One");
         EXPECT_EQ(c.shortcuts[0].prefix, "g ");
       }},
      {"incomplete shortcuts removed",
       [](Config& c) {
         // The entries below fall into two groups: those that can be repaired and stay, and those
         // that lack something essential and are removed.
         ShortcutConfig empty_type = url_shortcut("Typeless", "t", "https://t/{query}");
         empty_type.type = "";
         ShortcutConfig bad_mode = url_shortcut("Mode", "m", "https://m/{query}");
         // An unknown mode is repaired to "execute", whereas the unknown type further down removes
         // the shortcut: a mode has a usable default, but an unknown type leaves it open what to
         // run.
         bad_mode.mode = "popup";
         ShortcutConfig command = url_shortcut("Cmd", "c", "");
         command.type = "command";
         // A command needs a target and no template, so the empty template given above does not
         // count against it.
         command.target = "htop";
         ShortcutConfig targetless = command;
         // A prefix of its own, so that the blank target is the reason for the removal and not a
         // repeat of "c".
         targetless.prefix = "x";
         targetless.target = " ";
         ShortcutConfig other = url_shortcut("Other", "o", "https://o/{query}");
         other.type = "script";
         // Eight entries go in. Removed are the template without {query}, the empty name, the
         // blank prefix, the blank target and the unknown type, five in all.
         c.shortcuts = {url_shortcut("NoQuery", "n", "https://n/"),
                        url_shortcut("", "e", "https://e/{query}"),
                        url_shortcut("NoPrefix", " ", "https://p/{query}"),
                        empty_type, bad_mode, command, targetless, other};
       },
       [](const Config& c) {
         // The three that are left keep their relative order, so the indexes below are fixed.
         ASSERT_EQ(c.shortcuts.size(), 3u);
         EXPECT_EQ(c.shortcuts[0].name, "Typeless");
         // An empty type counts as a URL shortcut, in contrast to an unknown one.
         EXPECT_EQ(c.shortcuts[0].type, "url");
         EXPECT_EQ(c.shortcuts[1].mode, "execute");
         EXPECT_EQ(c.shortcuts[2].name, "Cmd");
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new record for each case, since normalising changes it in place.
    Config config = default_config();
    test.stored(config);
    normalize_config(config);
    test.check(config);
  }
}

TEST(NormalizeConfig, DefaultsOnlyGetTheirExtensionsSorted) {
  Config config = default_config();
  normalize_config(config);
  Config expected = default_config();
#ifdef _WIN32
  expected.providers.indexed_extensions = {"exe", "lnk", "url"};
#endif
  // Apart from the order of the extensions, the defaults must already be in normal form. A new
  // default outside its allowed range would show up here.
  EXPECT_EQ(config, expected);
}

TEST(NormalizeConfig, FormerFileSearchPluginSettingsAreTakenOver) {
  Config config = default_config();
  config.plugins["everything"].enabled = false;
  // The order names the plugin as well, so the test can see that both mentions disappear.
  config.plugin_order = {"everything"};
  // The old values are passed separately because the record has no other place for them. They go
  // through the same cleaning as stored ones, so " Everything" ends up as "everything".
  normalize_config(config, LegacyFileSearch{" Everything", false, "f"});
  EXPECT_EQ(config.file_search_backend, "everything");
  EXPECT_FALSE(config.file_search_enabled);
  EXPECT_EQ(config.file_search_keyword, "f");
  EXPECT_TRUE(config.plugins.empty());
  EXPECT_TRUE(config.plugin_order.empty());
}

TEST(NormalizeConfig, MissingIndexedFolderIsKeptForWhenItComesBack) {
  test::TempDir dir;
  // Both folders really exist, so neither is reported as inaccessible and only the comparison of
  // names decides whether they are kept apart.
  std::filesystem::create_directories(dir / "Music");
  std::filesystem::create_directories(dir / "music");
  Config config = default_config();
  // Six entries shrink to three: the second "Music" and the one ending in "//" repeat the first,
  // and the empty one is dropped. The first occurrence keeps its place in the list.
  config.providers.indexed_directories = {dir / "Music", dir / "unplugged-disk", dir / "music",
                                          dir / "Music", (dir / "Music").string() + "//", ""};
  testing::internal::CaptureStderr();
  normalize_config(config);
  const std::string messages = testing::internal::GetCapturedStderr();
  // Folders differing in case are different folders here; only the repeats (also with a trailing
  // separator) and the empty entry go.
  EXPECT_EQ(config.providers.indexed_directories,
            (std::vector<std::filesystem::path>{dir / "Music", dir / "unplugged-disk",
                                                dir / "music"}));
  // The missing folder is reported as ignored, yet it stays in the record, so that saving does not
  // delete the user's entry while a disk is unplugged.
  EXPECT_NE(messages.find("ignoring custom index directory that is not accessible: " +
                          (dir / "unplugged-disk").string() + "\n"),
            std::string::npos);
}

TEST(NormalizeHelpers, ParseHexColor) {
  struct ColorCase {
    const char* text;
    std::optional<std::uint32_t> color;
  };
  // Exactly six hex digits must follow one hash sign once surrounding white space is gone; letter
  // case does not matter. "##12345" has the right length of seven characters but fails because the
  // second hash is not a digit. An empty pair of braces means that no colour is expected.
  const ColorCase cases[] = {{"#1a2B3c", 0x1a2b3c}, {" #FFFFFF\n", 0xffffff}, {"#12345", {}},
                             {"#1234567", {}},      {"123456", {}},           {"#12345g", {}},
                             {"##12345", {}},       {"", {}}};
  for (const ColorCase& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.color) << c.text;
}

TEST(NormalizeHelpers, KeywordPrefixesEndInOneBlank) {
  // The keywords are given untrimmed on purpose: the helpers clean them on their own and do not
  // rely on normalize_config having run.
  const ShortcutKeywords keywords{" w ", ">"};
  // " w " yields "w " and ">" yields "> ": the blank is added after trimming, so it is there
  // exactly once either way.
  EXPECT_EQ(web_search_keyword_prefix(keywords), "w ");
  EXPECT_EQ(command_keyword_prefix(keywords), "> ");
  // A no-break space counts as white space, so nothing is left after trimming and the fallback
  // character becomes the keyword.
  EXPECT_EQ(normalize_keyword("\u00a0", '>'), ">");
}

}  // namespace
}  // namespace vemra
