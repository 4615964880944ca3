/*
 * Runs Lua chunks that call the HTTP and download functions against a local server, which picks
 * its answer by path and records what it receives. The fixture stores the server's address in the
 * Lua global `base`, and the chunks append a path to it. Tests then check the Lua result, the
 * error text or the recorded requests, whose number also shows which calls failed before sending.
 * Download tests add a folder in a temporary directory and look at the files left there. The rules
 * for file names are also tested directly, without the network.
 */
#include "plugin/host/api_network_p.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "plugin/host/fixtures/scripting/local_http_server.h"
#include "plugin/host/fixtures/scripting/scripting_state.h"
#include "support/temp_dir.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;
using test::HttpAnswer;
using test::HttpExchange;
using test::json_of;
using test::ScriptingState;

// Any path not listed gets a 500, so a mistyped or wrongly built address shows up as a failed
// request and not as an empty success.
HttpAnswer serve(const HttpExchange& ex) {
  const std::string& t = ex.target;
  if (t == "/json") return {200, "application/json", R"({"list":[1,null],"empty":[],"text":"\u00e9"})"};
  if (t == "/null") return {200, "application/json", "null"};
  if (t == "/array") return {200, "application/json", "[]"};
  if (t == "/broken") return {200, "application/json", "{\"a\":"};
  // Forty nested arrays, all closed: the JSON is well formed and can be refused only for its
  // depth.
  if (t == "/deep") return {200, "application/json", std::string(40, '[') + std::string(40, ']')};
  if (t == "/missing") return {404, "text/plain", "no"};
  if (t == "/text") return {200, "text/plain", "h\xC3\xA9llo"};
  // The single byte E9 followed by an ordinary letter is not valid UTF-8, unlike the two-byte é of
  // /text.
  if (t == "/latin1") return {200, "text/plain", "h\xE9llo"};
  // This body and the next lie on either side of the limit: the exact size has to pass and one
  // byte more has to fail.
  if (t == "/text-exact") return {200, "text/plain", std::string(kPluginTextReplyLimit, 't')};
  if (t == "/text-over") return {200, "text/plain", std::string(kPluginTextReplyLimit + 1, 't')};
  if (t == "/file") return {200, "image/svg+xml", "<svg/>"};
  if (t == "/echo") return {200, "application/json", R"({"ok":true})"};
  return {500, "text/plain", "unexpected " + t};
}

class NetworkTest : public testing::Test {
 protected:
  NetworkTest() {
    // The address has no slash at its end, so chunks write base .. '/json'. Lua keeps its own copy
    // of the string, so the temporary may go after the call.
    lua_pushstring(s_.state(), server_.url("").c_str());
    lua_setglobal(s_.state(), "base");
  }

  // Declared before the interpreter, so the server is up first and is taken down last.
  test::LocalHttpServer server_{&serve};
  ScriptingState s_{{PluginPermission::Network, PluginPermission::Download}};
};

// A JSON null arrives as a userdata value and not as nil, so [1,null] keeps its second element and
// a null reply can be told from no value. An empty array is marked as such, or it would come back
// as {}. Spaces and tabs around the URL are dropped, while one inside it is an error, as the
// failure test shows.
TEST_F(NetworkTest, JsonRepliesBecomeLuaValuesWithNullAndArrayMarkers) {
  struct Case {
    std::string chunk;
    std::string expected;
  };
  const Case cases[] = {
      {"return vemra.http_get_json(base .. '/json')", R"({"list":[1,null],"empty":[],"text":"é"})"},
      {"local v = vemra.http_get_json(base .. '/json') return {type(v.list[2]), v.list[2] ~= nil}", R"(["userdata", true])"},
      {"local v = vemra.http_get_json(base .. '/null') return {type(v), v ~= nil}", R"(["userdata", true])"},
      {"return vemra.http_get_json(base .. '/array')", "[]"},
      {"return vemra.http_get_text(base .. '/text')", "\"héllo\""},
      {"return vemra.http_get_text(' ' .. base .. '/text\\t')", "\"héllo\""},
      {"return #vemra.http_get_text(base .. '/text-exact')", "2097152"},
  };
  for (const auto& c : cases) {
    auto got = s_.run(c.chunk);
    ASSERT_TRUE(got.ok()) << c.chunk << ": " << got.error().message();
    EXPECT_EQ(got.value(), json_of(c.expected)) << c.chunk;
  }
}

TEST_F(NetworkTest, FailuresAreLuaErrorsNamingTheFailingStep) {
  const std::string base = server_.url("");
  struct Case {
    std::string chunk;
    std::string message_start;
  };
  // The order of the cases does not matter, but their number does: /missing, /broken, /deep,
  // /latin1 and /text-over have to reach the server before they can fail. A new case that also
  // gets that far raises the count checked below.
  const Case cases[] = {
      {"vemra.http_get_json(base .. '/missing')", "HTTP request failed for " + base + "/missing (404 Not Found)"},
      {"vemra.http_get_json(base .. '/broken')", "decode HTTP JSON"},
      {"vemra.http_get_json(base .. '/deep')", "plugin response"},
      {"vemra.http_get_text(base .. '/latin1')", "decode HTTP response as UTF-8"},
      {"vemra.http_get_text(base .. '/text-over')", "HTTP response exceeds the 2097152-byte limit"},
      {"vemra.http_get_json(base .. '/a b')", "plugin URL must be an HTTP(S) URL without credentials or whitespace"},
      {"vemra.http_get_text('file:///etc/passwd')", "plugin URL must be an HTTP(S) URL"},
      {"vemra.http_get_text('http://user:pw@127.0.0.1/')", "plugin URL must be an HTTP(S) URL"},
      {"vemra.http_get_text('no url')", "invalid plugin URL"},
      {"vemra.http_get_text()", "bad argument #1 to 'http_get_text'"},
      {"vemra.http_post_json(base .. '/echo', 'body')", "bad argument #2 to 'http_post_json'"},
      {"vemra.http_post_json(base .. '/echo', {}, 'headers')", "bad argument #3 to 'http_post_json'"},
      {"vemra.http_post_json(base .. '/echo', {f = print})", "unsupported value type `function`"},
      {"vemra.download(base .. '/file')", "bad argument #2 to 'download'"},
  };
  for (const auto& c : cases) {
    const std::string error = s_.error_of(c.chunk);
    EXPECT_TRUE(error.starts_with(c.message_start)) << c.chunk << " raised \"" << error << "\"";
  }
  // Only the first five reached the server; the others failed before sending.
  EXPECT_EQ(server_.received().size(), 5u);
  // The failure is an ordinary Lua error, so a plugin can catch it and go on.
  EXPECT_EQ(s_.run("local ok, err = pcall(vemra.http_get_text, 'no url') return ok").value(), json_of("false"));
}

// The address 'bad url' would raise an error of its own, so seeing the permission message proves
// that the permission is checked first. The last case lacks both the permission and an argument
// and reports the argument. A download needs two permissions, and with neither of them network is
// the one named.
TEST_F(NetworkTest, PermissionsAreCheckedAfterArgumentsAndBeforeTheUrl) {
  ScriptingState none;
  ScriptingState download_only{PluginPermission::Download};
  ScriptingState network_only{PluginPermission::Network};
  struct Case {
    ScriptingState* state;
    std::string chunk;
    std::string message;
  };
  const Case cases[] = {
      {&none, "vemra.http_get_json('bad url')", "plugin permission required: network"},
      {&none, "vemra.http_get_text('bad url')", "plugin permission required: network"},
      {&none, "vemra.http_post_form_json('bad url', {})", "plugin permission required: network"},
      {&none, "vemra.http_post_json('bad url', {})", "plugin permission required: network"},
      {&none, "vemra.download('bad url', 'x')", "plugin permission required: network"},
      {&download_only, "vemra.download('bad url', 'x')", "plugin permission required: network"},
      {&network_only, "vemra.download('bad url', 'x')", "plugin permission required: download"},
      {&none, "vemra.http_post_json('bad url')", "bad argument #2 to 'http_post_json' (table expected, got no value)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.state->error_of(c.chunk), c.message) << c.chunk;
}

// Fields are sent sorted by name whatever order Lua walks the table in: b, a and k& arrive as a, b
// and k%26, with the space as + and é as two escapes. An empty table still sends a request, with
// an empty body.
TEST_F(NetworkTest, FormPostsSendSortedEncodedFields) {
  ASSERT_EQ(s_.error_of("vemra.http_post_form_json(base .. '/echo', {})"), "");
  ASSERT_EQ(s_.run("return vemra.http_post_form_json(base .. '/echo', {b = '2', a = 'x y', ['k&'] = '\\xC3\\xA9'})").value(),
            json_of(R"({"ok":true})"));
  // A number is refused as a field value, and nothing is sent: the server has received only the
  // two posts before it.
  EXPECT_TRUE(s_.error_of("vemra.http_post_form_json(base .. '/echo', {n = 5})").starts_with("form field"));
  const auto got = server_.received();
  ASSERT_EQ(got.size(), 2u);
  for (const auto& ex : got) {
    EXPECT_EQ(ex.method, "POST");
    EXPECT_EQ(ex.headers.at("content-type"), "application/x-www-form-urlencoded");
  }
  EXPECT_EQ(got[0].body, "");
  EXPECT_EQ(got[1].body, "a=x+y&b=2&k%26=%C3%A9");
}

// Bodies have sorted keys and no spaces, and an empty table is sent as the object {}. A content
// type given by the plugin takes the place of the default one.
TEST_F(NetworkTest, JsonPostsSendCompactBodiesAndThePluginsHeaders) {
  ASSERT_EQ(s_.error_of("vemra.http_post_json(base .. '/echo', {b = 1, a = {true, 'x'}})"), "");
  ASSERT_EQ(s_.error_of("vemra.http_post_json(base .. '/echo', {}, {['content-type'] = 'application/json+protobuf', "
                        "['X-Token'] = 'abc'})"),
            "");
  // The line break inside the value would start a second header, so the request fails before it
  // leaves. The same holds for a name with a space and for a key that is a number, which is why
  // only two requests are counted.
  const std::string injected = s_.error_of("vemra.http_post_json(base .. '/echo', {}, {['X-A'] = 'v\\r\\nX-Evil: 1'})");
  EXPECT_TRUE(injected.starts_with("request " + server_.url("/echo"))) << injected;
  EXPECT_TRUE(s_.error_of("vemra.http_post_json(base .. '/echo', {}, {['Bad Name'] = 'v'})").starts_with("request "));
  EXPECT_TRUE(s_.error_of("vemra.http_post_json(base .. '/echo', {}, {[1] = 'v'})").starts_with("header"));
  const auto got = server_.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].body, R"({"a":[true,"x"],"b":1})");
  EXPECT_EQ(got[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(got[1].body, "{}");
  EXPECT_EQ(got[1].headers.at("content-type"), "application/json+protobuf");
  // The recorded header names are in lower case, so X-Token is looked up as x-token.
  EXPECT_EQ(got[1].headers.at("x-token"), "abc");
}

// Cleaning drops slashes, colons, spaces and non-ASCII letters and cuts the name at 96 characters.
// The number goes before the last dot, so "....etcpasswd" becomes "...-1.etcpasswd". A name
// without an extension gets .svg once it is numbered; a leading dot, as in .hidden, does not start
// an extension, and one at the end is dropped.
TEST(DownloadNameTest, RequestedNamesAreCleanedAndNumbered) {
  struct Case {
    std::string requested;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"", "vemra-download.svg", "vemra-download-1.svg"},
      {"report.pdf", "report.pdf", "report-1.pdf"},
      {"README", "README", "README-1.svg"},
      {"..\\..\\Windows\\win.ini", "....Windowswin.ini", "....Windowswin-1.ini"},
      {"../../etc/pass wd", "....etcpasswd", "...-1.etcpasswd"},
      {"C:/x?y*.txt", "Cxy.txt", "Cxy-1.txt"},
      {".hidden", ".hidden", ".hidden-1.svg"},
      {"..", "..", "vemra-download-1.svg"},
      {"trailing.", "trailing.", "trailing-1.svg"},
      {"\xC3\xA9t\xC3\xA9.png", "t.png", "t-1.png"},
      {std::string(200, 'a'), std::string(96, 'a'), std::string(96, 'a') + "-1.svg"},
  };
  for (const auto& c : cases) {
    const std::string cleaned = clean_download_name(c.requested);
    // Candidate 0 is the cleaned name itself, and from 1 on the index is added as "-1", "-2" and
    // so forth.
    EXPECT_EQ(download_candidate_name(cleaned, 0), c.first) << c.requested;
    EXPECT_EQ(download_candidate_name(cleaned, 1), c.second) << c.requested;
    // With a slash left in it, the name could point into another folder.
    EXPECT_EQ(cleaned.find('/'), std::string::npos);
  }
  EXPECT_EQ(download_candidate_name("name.bin", 999), "name-999.bin");
}

class DownloadTest : public NetworkTest {
 protected:
  DownloadTest() {
    // The function reads downloads_ when a download runs, so it may be set before any folder
    // exists. The fixture does not create the folder; the first download has to.
    s_.services().downloads_dir = [this] { return std::optional<fs::path>(downloads_); };
  }
  // Gives the saved path, or the message behind "error: ", so that tests compare a single string.
  // The name is pasted into a Lua literal in single quotes and so must not contain a quote or a
  // backslash.
  std::string download(const std::string& name) {
    auto got = s_.run("return vemra.download(base .. '/file', '" + name + "')");
    return got.ok() && got.value().is_string() ? got.value().as_string() : "error: " + got.error().message();
  }

  vemra::test::TempDir dir_;
  // Has to stay below dir_, from which its value is built.
  fs::path downloads_ = dir_ / "home" / "Downloads";
};

// Each repeated name moves on to the next free number, and files that were there before keep their
// content. README has no extension, so its second name is README-1.svg.
TEST_F(DownloadTest, SavesUnderAFreeNameAndNeverOverwrites) {
  EXPECT_EQ(download(""), (downloads_ / "vemra-download.svg").string());
  EXPECT_EQ(download(""), (downloads_ / "vemra-download-1.svg").string());
  EXPECT_EQ(download("report.pdf"), (downloads_ / "report.pdf").string());
  EXPECT_EQ(download("report.pdf"), (downloads_ / "report-1.pdf").string());
  EXPECT_EQ(vemra::test::read_file(downloads_ / "report-1.pdf"), "<svg/>");
  dir_.write("home/Downloads/README", "mine");
  EXPECT_EQ(download("README"), (downloads_ / "README-1.svg").string());
  EXPECT_EQ(vemra::test::read_file(downloads_ / "README"), "mine");
  // A link of the chosen name is not written through.
  dir_.write("outside.txt", "keep");
  // The link already takes the name linked.txt, so the download moves on to linked-1.txt and the
  // link's target keeps its text.
  fs::create_symlink(dir_ / "outside.txt", downloads_ / "linked.txt");
  EXPECT_EQ(download("linked.txt"), (downloads_ / "linked-1.txt").string());
  EXPECT_EQ(vemra::test::read_file(dir_ / "outside.txt"), "keep");
  // Without its slashes the name is just a file with four leading dots, inside the downloads
  // folder.
  EXPECT_EQ(download("../../outside.txt"), (downloads_ / "....outside.txt").string());
}

TEST_F(DownloadTest, GivesUpAfterAThousandTakenNames) {
  // No download has run yet in this test, so the folder has to be made by hand.
  fs::create_directories(downloads_);
  std::ofstream(downloads_ / "name.bin");
  // Together with name.bin this takes kDownloadNameAttempts names, numbers 1 to
  // kDownloadNameAttempts - 1. Each temporary stream creates an empty file and closes it at once,
  // so open files do not pile up.
  for (int n = 1; n < kDownloadNameAttempts; ++n) std::ofstream(downloads_ / ("name-" + std::to_string(n) + ".bin"));
  EXPECT_EQ(download("name.bin"), "error: could not choose a free download filename");
}

TEST_F(DownloadTest, AFailedWriteLeavesNoCutOffFile) {
  // A file-size limit below the body makes the write fail part way.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write returns an error that the download can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
  // again without privileges.
  rlimit small = old;
  // The body <svg/> has 6 bytes, so the write stops half way.
  small.rlim_cur = 3;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Nothing is checked until the limit and the handler are back, because both apply to the whole
  // process and would also cut off other files the test program writes.
  const std::string result = download("cut.svg");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(result.starts_with("error: write downloaded file")) << result;
  EXPECT_FALSE(fs::exists(downloads_ / "cut.svg"));
  // The plain name, not cut-1.svg, shows that the failed attempt left nothing behind that takes
  // the name.
  EXPECT_EQ(download("cut.svg"), (downloads_ / "cut.svg").string());
}

TEST_F(DownloadTest, NeedsAFolderThatCanBeMade) {
  // An empty optional means that the application knows no folder; it does not lead to the folder
  // of the user's settings, as an unset function does.
  s_.services().downloads_dir = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(download("a.svg"), "error: download directory is unavailable");
  // The parent here is a regular file, so no folder can be created below it.
  s_.services().downloads_dir = [this] { return std::optional<fs::path>(dir_.write("blocker", "x") / "Downloads"); };
  EXPECT_TRUE(download("a.svg").starts_with("error: create download directory")) << download("a.svg");
}

// With no service function the folder comes from the environment, so HOME and XDG_CONFIG_HOME are
// pointed into the temporary directory to keep the test out of the real user's files.
TEST_F(DownloadTest, WithoutAFolderOfTheApplicationTheUserDirsFolderIsUsed) {
  s_.services().downloads_dir = nullptr;
  vemra::test::ScopedEnv home("HOME", (dir_ / "home").c_str());
  vemra::test::ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "config").c_str());
  // There is no user-dirs.dirs yet, so the folder is Downloads under HOME.
  EXPECT_EQ(download("plain.svg"), (dir_ / "home" / "Downloads" / "plain.svg").string());
  // Written between two downloads of the same state, so the second one has to read the settings
  // anew. It must skip the comment and the desktop entry and replace $HOME in the value.
  dir_.write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                                      "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(download("mapped.svg"), (dir_ / "home" / "Fetched" / "mapped.svg").string());
}

}  // namespace
}  // namespace vemra::plugin
