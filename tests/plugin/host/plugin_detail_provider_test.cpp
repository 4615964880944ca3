#include "plugin/host/plugin_detail_provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/host/fixtures/results/plugin_host_env.h"
#include "plugin/host/plugin_provider.h"

namespace vemra::plugin {
namespace {

using test::PluginHostEnv;
using test::plugin_named;

// The reply depends on the item id the handler receives.
constexpr const char* kDetailLua = R"(
  vemra.on('detail', function(item_id, ctx)
    local view = {title = item_id, subtitle = ctx.locale .. '/' .. ctx.fallback_locale .. '/' .. (ctx.preferences.unit or '-'),
                  blocks = {{type = 'image', source = 'pics/a.png'}, {type = 'link', label = 'x', url = 'ftp://x'}}}
    local kind = item_id:match('^plugin:wx:(.*)$')
    if kind == 'no-id' then return {detail = view} end
    if kind == 'other-id' then return {request_id = 'detail-0', detail = view} end
    if kind == 'both' then return {request_id = ctx.request_id, error = {code = 'E7', message = 'gone'}, detail = view} end
    if kind == 'empty' then return {request_id = ctx.request_id} end
    if kind == 'bad' then return {request_id = ctx.request_id, detail = {blocks = {{type = 'nope'}}}} end
    if kind == 'raise' then error('detail exploded') end
    return {request_id = ctx.request_id, detail = view}
  end)
)";

SearchResult result_with_id(std::string id) {
  SearchResult r;
  r.id = std::move(id);
  return r;
}

struct DetailFixture {
  PluginHostEnv env;
  PluginHost host;

  DetailFixture() {
    env.add("wx", R"(,"default_locale":"de","preferences":[{"key":"unit","title":"Unit","default":"C"}])", kDetailLua);
    env.add("plain", "", "vemra.on('query', function() return {} end)");
    env.add("broken", "", "error('cannot start')");
    std::string log;
    host = env.discover({}, &log);
  }
};

TEST(PluginDetailProviderTest, OwnershipFollowsThePluginIdAndItsDetailHandler) {
  DetailFixture f;
  PluginDetailProvider provider(f.host);
  struct Case {
    std::string id;
    bool owned;
  };
  const Case cases[] = {
      {"plugin:wx:a", true},
      {"plugin:wx:now:empty-state", true},
      {"plugin:wx:", true},
      {"plugin:wx", false},
      {"plugin:plain:a", false},
      {"plugin:broken:a", false},
      {"plugin:nobody:a", false},
      {"wx:a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(provider.owns_result_detail(result_with_id(c.id)), c.owned) << c.id;

  plugin_named(f.host, "wx").enabled->store(false);
  EXPECT_FALSE(provider.owns_result_detail(result_with_id("plugin:wx:a")));
}

TEST(PluginDetailProviderTest, LoadsTheHandlersViewForTheWholeResultId) {
  DetailFixture f;
  // Built as the application builds it: from the host the search provider shares.
  PluginSearchProvider search(f.host);
  const auto providers = plugin_detail_providers(search.host());
  ASSERT_EQ(providers.size(), 1u);
  engine::DetailProvider& provider = *providers[0];

  const PluginStatus before = plugin_named(f.host, "wx").status_snapshot();
  SearchResult result = result_with_id("plugin:wx:today");
  EXPECT_EQ(provider.immediate_detail(result, "en"), std::nullopt);
  auto view = provider.load_plugin_detail(result, "zh-CN");
  ASSERT_TRUE(view.ok()) << view.error().chain();
  EXPECT_EQ(view->title, "plugin:wx:today");
  EXPECT_EQ(view->subtitle, "zh-CN/de/C");
  const std::filesystem::path dir = plugin_named(f.host, "wx").dir;
  EXPECT_EQ(view->blocks, (std::vector<DetailBlock>{DetailBlock{DetailBlock::Image{(dir / "pics/a.png").string(), ""}},
                                                   DetailBlock{DetailBlock::Error{"不支持此预览链接", std::nullopt}}}));
  EXPECT_EQ(plugin_named(f.host, "wx").status_snapshot(), before);
}

TEST(PluginDetailProviderTest, FailedLoadsSayWhy) {
  DetailFixture f;
  PluginDetailProvider provider(f.host);
  const PluginStatus before = plugin_named(f.host, "wx").status_snapshot();
  struct Case {
    std::string id;
    std::string chain;  // a prefix of the whole chain
  };
  const Case cases[] = {
      {"plugin:wx:no-id", "plugin detail response request id mismatch"},
      {"plugin:wx:other-id", "plugin detail response request id mismatch"},
      {"plugin:wx:both", "E7: gone"},
      {"plugin:wx:empty", "plugin detail response is missing detail"},
      {"plugin:wx:bad", "decode plugin detail response: decode plugin response payload: "},
      {"plugin:wx:raise", ""},
      {"plugin:nobody:x", "plugin detail owner not found"},
      {"plugin:broken:x", "plugin is not initialized"},
  };
  for (const Case& c : cases) {
    auto view = provider.load_plugin_detail(result_with_id(c.id), "en");
    ASSERT_FALSE(view.ok()) << c.id;
    EXPECT_TRUE(view.error().chain().starts_with(c.chain)) << c.id << ": " << view.error().chain();
  }
  auto raised = provider.load_plugin_detail(result_with_id("plugin:wx:raise"), "en");
  EXPECT_NE(raised.error().chain().find("detail exploded"), std::string::npos) << raised.error().chain();
  // No failure changes the status.
  EXPECT_EQ(plugin_named(f.host, "wx").status_snapshot(), before);
}

TEST(PluginDetailProviderTest, FallbackViewIsTranslated) {
  DetailFixture f;
  PluginDetailProvider provider(f.host);
  vemra::test::ScopedEnv lc_all("LC_ALL", "zh_CN.UTF-8");
  struct Case {
    std::string language;
    std::string title;
  };
  const Case cases[] = {
      {"en", "Preview unavailable"},
      {"zh-CN", "预览不可用"},
      {"ZH-cn", "预览不可用"},
      {"system", "预览不可用"},
      {"fr", "Preview unavailable"},
  };
  for (const Case& c : cases) {
    DetailView expected;
    expected.title = c.title;
    expected.blocks = {DetailBlock{DetailBlock::Error{c.title, std::nullopt}}};
    EXPECT_EQ(provider.plugin_detail_fallback(result_with_id("anything"), c.language), expected) << c.language;
  }
}

}  // namespace
}  // namespace vemra::plugin
