// The weather plugin through the real host, against a local stand-in that serves both
// geolocation paths ("/json/" and "/") and the forecast ("/v1/forecast").
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/host/plugin_detail_provider.h"
#include "plugin/host/plugin_query_p.h"
#include "plugins/plugin_harness.h"

namespace vemra::test {
namespace {

using plugin::PluginItem;

// A path with no reply set answers with these defaults: status 200 and an empty body.
struct Reply {
  int status = 200;
  std::string body;
};

// Answers three paths with prepared replies that a test may replace between calls, and logs each
// request. The handlers reach the map through the captured this while a test may be calling set,
// so both sides take mutex_, and the object must stay at one address.
class WeatherServices {
 public:
  WeatherServices() {
    for (const std::string path : {"/json/", "/", "/v1/forecast"}) {
      server_.server().Get(path, [this, path](const httplib::Request& request, httplib::Response& response) {
        log.add(request);
        std::lock_guard lock(mutex_);
        // The lock is held until the body is passed on, because reply refers into the map and set
        // could overwrite it meanwhile.
        const Reply& reply = replies_[path];
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
      });
    }
    set("/json/", {200, R"({"latitude":52.52,"longitude":13.4,"city":"Berlin","region":"Land Berlin","country_name":"Germany"})"});
    set("/", {200, R"({"latitude":1.5,"longitude":2.5,"city":"Fallback City"})"});
    // The detail tests count on these values: 12.34 is shown as 12.3 km/h and 350 degrees as
    // north. All replies are in place before the server starts.
    set_forecast(2, 12.34, 350, 21.5, 65);
    server_.start();
  }
  void set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // Stores the reply with status 200, so a call also ends a failure that a test set for this path.
  void set_forecast(int code, double wind_speed, double wind_direction, double temperature = 21.5, double humidity = 65) {
    json::Object current;
    current.set("temperature_2m", temperature);
    current.set("relative_humidity_2m", humidity);
    current.set("weather_code", code);
    current.set("wind_speed_10m", wind_speed);
    current.set("wind_direction_10m", wind_direction);
    json::Object reply;
    reply.set("current", std::move(current));
    set("/v1/forecast", {200, json::value_to_compact(json::Value(std::move(reply)))});
  }
  // Points all three services at the local server. The fallback base carries its own slash because
  // its request must arrive at "/", while the others arrive at "/json/" and "/v1/forecast".
  std::map<std::string, json::Value> preferences() const {
    const std::string base = server_.base();
    return {{"geolocation_base_url", json::Value(base)},
            {"geolocation_fallback_base_url", json::Value(base + "/")},
            {"forecast_base_url", json::Value(base)}};
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& entry : log.taken()) out.push_back(entry.path);
    return out;
  }

  RequestLog log;

 private:
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  // Declared last so that it is destroyed first, while the log, the mutex and the replies its
  // handlers use still exist.
  LocalServer server_;
};

// Returns a reference, so the response must outlive the result. Without a detail it refers to a
// static empty vector, and a comparison then fails plainly instead of reading a missing detail.
const std::vector<PluginDetailBlock>& blocks_of(const plugin::DetailResponse& response) {
  static const std::vector<PluginDetailBlock> none;
  return response.detail ? response.detail->blocks : none;
}

// Each language accepts the English and the Chinese word, and "wea" shows that a beginning is
// enough. An empty query also offers the row, but marked EmptyQuery instead of Always.
TEST(WeatherPluginTest, QueryOffersTheRowWhenEitherWordMatches) {
  struct Case {
    std::string language;
    std::string query;
    bool answered;
    PluginItemVisibility visible = PluginItemVisibility::Always;
  };
  const Case cases[] = {
      {"en", "", true, PluginItemVisibility::EmptyQuery},
      {"en", "wea", true},
      {"en", "weather", true},
      {"en", "天气", true},
      {"en", "xyz", false},
      {"zh-CN", "", true, PluginItemVisibility::EmptyQuery},
      {"zh-CN", "weather", true},
      {"zh-CN", "雨", false},
  };
  // Shared by all cases, so the empty log at the end covers every query made here.
  WeatherServices services;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language + " / " + c.query);
    BundledPlugin weather("weather", services.preferences(), c.language);
    auto items = weather.query(c.query);
    ASSERT_TRUE(items.ok()) << items.error().message();
    if (!c.answered) {
      EXPECT_TRUE(items->empty());
      continue;
    }
    ASSERT_EQ(items->size(), 1u);
    const PluginItem& row = (*items)[0];
    const bool zh = c.language == "zh-CN";
    EXPECT_EQ(row.id, "current");
    EXPECT_EQ(row.title, zh ? "天气" : "Weather");
    EXPECT_EQ(row.subtitle, zh ? "查看天气信息" : "View weather information");
    const std::vector<std::string> aliases = zh ? std::vector<std::string>{"天气", "weather"}
                                                : std::vector<std::string>{"weather", "天气"};
    EXPECT_EQ(row.aliases, aliases);
    EXPECT_EQ(row.category, "other");
    EXPECT_EQ(row.icon, IconRef{IconRef::Named{"weather"}});
    ASSERT_EQ(row.actions.size(), 1u);
    EXPECT_EQ(row.actions[0].id, "open_detail");
    EXPECT_EQ(row.visible_when, c.visible);
  }
  EXPECT_TRUE(services.log.taken().empty()) << "listing the row asks no service";
}

// Opening the detail takes two requests in a row: the location first, then the forecast at its
// coordinates. With the default replies, code 2 becomes Cloudy and 350 degrees reads N.
TEST(WeatherPluginTest, DetailShowsTheForecastAtTheLocation) {
  WeatherServices services;
  BundledPlugin weather("weather", services.preferences());
  auto reply = weather.detail("plugin:weather:current");
  ASSERT_TRUE(reply.ok()) << reply.error().message();
  ASSERT_TRUE(reply->detail);
  EXPECT_EQ(reply->detail->title, "Weather");
  EXPECT_EQ(reply->detail->subtitle, "Berlin");
  EXPECT_EQ(reply->detail->source, "Open-Meteo · IP location");
  const std::vector<PluginDetailBlock> expected = {
      {PluginDetailBlock::Icon{"☁", "primary", std::nullopt}},
      {PluginDetailBlock::Text{"21.5°C  Cloudy", "secondary", false}},
      {PluginDetailBlock::Separator{}},
      {PluginDetailBlock::Metric{"Humidity", "65%", "secondary"}},
      {PluginDetailBlock::Metric{"Wind", "N 12.3 km/h", "secondary"}},
  };
  EXPECT_EQ(blocks_of(*reply), expected);

  const auto requests = services.log.taken();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/json/");
  EXPECT_EQ(requests[1].path, "/v1/forecast");
  // The whole map is compared, so an extra or missing parameter fails too. The coordinates must
  // arrive as the location service gave them, without rounding or added digits.
  const std::map<std::string, std::string> query = {
      {"latitude", "52.52"},
      {"longitude", "13.4"},
      {"current", "temperature_2m,relative_humidity_2m,weather_code,wind_speed_10m,wind_direction_10m"},
      {"temperature_unit", "celsius"},
      {"wind_speed_unit", "kmh"},
      {"timezone", "auto"},
  };
  EXPECT_EQ(requests[1].query, query);

  // Within ten minutes the kept answer is shown without asking again.
  auto again = weather.detail("plugin:weather:current");
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(blocks_of(*again), expected);
  EXPECT_EQ(services.log.taken().size(), 2u);
}

// Labels, condition and wind direction follow the interface language; units and glyphs do not. The
// numbers exercise rounding: -3.25 lies halfway between two one-decimal values and shows as -3.2,
// 80.4 shows as 80%, and 5 as 5.0.
TEST(WeatherPluginTest, ChineseInterfaceShowsChineseTexts) {
  WeatherServices services;
  services.set("/json/", {200, R"({"latitude":31.2,"longitude":121.5})"});
  services.set_forecast(61, 5, 180, -3.25, 80.4);
  BundledPlugin weather("weather", services.preferences(), "zh-CN");
  auto reply = weather.detail("plugin:weather:current", "zh-CN");
  ASSERT_TRUE(reply.ok()) << reply.error().message();
  ASSERT_TRUE(reply->detail);
  EXPECT_EQ(reply->detail->title, "天气");
  EXPECT_EQ(reply->detail->subtitle, "当前位置") << "no city, region or country";
  const std::vector<PluginDetailBlock> expected = {
      {PluginDetailBlock::Icon{"☂", "primary", std::nullopt}},
      {PluginDetailBlock::Text{"-3.2°C  雨", "secondary", false}},
      {PluginDetailBlock::Separator{}},
      {PluginDetailBlock::Metric{"湿度", "80%", "secondary"}},
      {PluginDetailBlock::Metric{"风力", "南 5.0 km/h", "secondary"}},
  };
  EXPECT_EQ(blocks_of(*reply), expected);
}

// Eight wind names share the circle in steps of 45 degrees: 22.5 / 45 = 0.5 goes up to NE, 202 /
// 45 = 4.49 goes down to S, 350 / 45 = 7.78 goes to 8 and wraps to N, and -30 counts as 330, which
// gives 7.33 and NW.
TEST(WeatherPluginTest, CodesAndDirectionsNameTheConditions) {
  struct Case {
    int code;
    double direction;
    std::string condition;
    std::string glyph;
    std::string wind;
  };
  const Case cases[] = {
      {0, 0, "Clear sky", "☀", "N 1.0 km/h"},
      {45, 350, "Fog", "〰", "N 1.0 km/h"},
      {51, 22.5, "Drizzle", "☂", "NE 1.0 km/h"},
      {81, 202, "Rain", "☂", "S 1.0 km/h"},
      {71, 270, "Snow", "❄", "W 1.0 km/h"},
      {85, 135, "Cloudy", "☁", "SE 1.0 km/h"},
      {96, -30, "Thunderstorm", "⚡", "NW 1.0 km/h"},
  };
  WeatherServices services;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    services.set_forecast(c.code, 1, c.direction, 10);
    BundledPlugin weather("weather", services.preferences());  // a new state: nothing kept
    auto reply = weather.detail("plugin:weather:current");
    ASSERT_TRUE(reply.ok()) << reply.error().message();
    const auto& blocks = blocks_of(*reply);
    // The indices below need all five blocks: icon, text, separator, humidity and wind.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0], (PluginDetailBlock{PluginDetailBlock::Icon{c.glyph, "primary", std::nullopt}}));
    EXPECT_EQ(blocks[1], (PluginDetailBlock{PluginDetailBlock::Text{"10.0°C  " + c.condition, "secondary", false}}));
    EXPECT_EQ(blocks[4], (PluginDetailBlock{PluginDetailBlock::Metric{"Wind", c.wind, "secondary"}}));
  }
}

// The fallback is asked when the first service answers without usable coordinates, and not when
// its request fails with 500. If neither gives coordinates, no forecast is requested. Numbers
// given as text, such as "48.1", are accepted.
TEST(WeatherPluginTest, LocationFallsBackOnlyForAnAnswerWithoutCoordinates) {
  struct Case {
    std::string name;
    Reply primary;
    Reply fallback;
    std::vector<std::string> paths;
    std::string subtitle;  // empty: "Weather unavailable"
  };
  // The city names the place if present; without it the region or the country does, as Bavaria and
  // Fallbackland show.
  const Case cases[] = {
      {"no latitude asks the fallback", {200, R"({"longitude":1,"city":"Nowhere"})"},
       {200, R"({"latitude":1.5,"longitude":2.5,"city":"Fallback City"})"},
       {"/json/", "/", "/v1/forecast"}, "Fallback City"},
      {"a failed request does not", {500, "{}"}, {200, R"({"latitude":1.5,"longitude":2.5})"}, {"/json/"}, ""},
      {"neither with coordinates", {200, "{}"}, {200, R"({"city":"Lost"})"}, {"/json/", "/"}, ""},
      {"coordinates as text are taken", {200, R"({"latitude":"48.1","longitude":"11.6","city":"Munich"})"},
       {200, "{}"}, {"/json/", "/v1/forecast"}, "Munich"},
      {"null coordinates count as missing", {200, R"({"latitude":null,"longitude":null})"},
       {200, R"({"latitude":1.5,"longitude":2.5,"country_name":"Fallbackland"})"},
       {"/json/", "/", "/v1/forecast"}, "Fallbackland"},
      {"the region stands in for the city", {200, R"({"latitude":1,"longitude":2,"region":"Bavaria"})"}, {200, "{}"},
       {"/json/", "/v1/forecast"}, "Bavaria"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New services and a new plugin for each case keep logged requests and a kept forecast out of
    // the next one.
    WeatherServices services;
    services.set("/json/", c.primary);
    services.set("/", c.fallback);
    BundledPlugin weather("weather", services.preferences());
    auto reply = weather.detail("plugin:weather:current");
    ASSERT_TRUE(reply.ok()) << reply.error().message();
    ASSERT_TRUE(reply->detail);
    EXPECT_EQ(services.paths(), c.paths);
    // A failure is not an error of the call: the reply is still ok and carries a single Error
    // block under the usual title.
    if (c.subtitle.empty()) {
      EXPECT_EQ(reply->detail->title, "Weather");
      EXPECT_EQ(blocks_of(*reply), (std::vector<PluginDetailBlock>{{PluginDetailBlock::Error{"Weather unavailable", std::nullopt}}}));
    } else {
      EXPECT_EQ(reply->detail->subtitle, c.subtitle);
    }
  }
}

// A failed answer is not kept, unlike a good one. The second opening starts over from the
// location, so "/json/" appears twice in the paths although it succeeded the first time.
TEST(WeatherPluginTest, FailedForecastIsTriedAgainOnTheNextOpening) {
  WeatherServices services;
  services.set("/v1/forecast", {503, "{}"});
  BundledPlugin weather("weather", services.preferences(), "zh-CN");
  auto failed = weather.detail("plugin:weather:current", "zh-CN");
  ASSERT_TRUE(failed.ok()) << failed.error().message();
  EXPECT_EQ(blocks_of(*failed), (std::vector<PluginDetailBlock>{{PluginDetailBlock::Error{"天气信息不可用", std::nullopt}}}));

  services.set_forecast(0, 3, 90);
  auto recovered = weather.detail("plugin:weather:current", "zh-CN");
  ASSERT_TRUE(recovered.ok()) << recovered.error().message();
  ASSERT_EQ(blocks_of(*recovered).size(), 5u);
  EXPECT_EQ(blocks_of(*recovered)[1], (PluginDetailBlock{PluginDetailBlock::Text{"21.5°C  晴朗", "secondary", false}}));
  EXPECT_EQ(services.paths(), (std::vector<std::string>{"/json/", "/v1/forecast", "/json/", "/v1/forecast"}));
}

// Goes through the search result instead of the item id: a query yields the row, and the provider
// finds the plugin from that row and loads its detail. The texts match those of a direct detail
// call.
TEST(WeatherPluginTest, RowDetailLoadsThroughTheDetailProvider) {
  WeatherServices services;
  BundledPlugin weather("weather", services.preferences());
  auto rows = plugin::run_plugin_query(weather.plugin(), "weather", "en", plugin::PluginQueryRequest{});
  ASSERT_TRUE(rows.ok()) << rows.error().message();
  ASSERT_EQ(rows->results.size(), 1u);
  plugin::PluginDetailProvider provider(weather.host());
  ASSERT_TRUE(provider.owns_result_detail(rows->results[0]));
  auto view = provider.load_plugin_detail(rows->results[0], "en");
  ASSERT_TRUE(view.ok()) << view.error().message();
  EXPECT_EQ(view->title, "Weather");
  EXPECT_EQ(view->subtitle, "Berlin");
  EXPECT_EQ(view->source, "Open-Meteo · IP location");
  EXPECT_EQ(view->blocks.size(), 5u);
}

}  // namespace
}  // namespace vemra::test
