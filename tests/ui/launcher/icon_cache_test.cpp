#include "ui/launcher/icon_cache.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace vemra::ui {
namespace {

SharedIconImage image_of(std::size_t bytes) {
  auto image = std::make_shared<IconImage>();
  image->pixels.resize(bytes);
  image->width = 1;
  image->height = 1;
  return image;
}

TEST(IconCache, InsertionStaysWithinTheBudget) {
  ImageCache cache(kImageCacheBudget);
  icon_cache_insert(cache, "a", image_of(1000));
  icon_cache_insert(cache, "full", image_of(kImageCacheBudget));
  EXPECT_EQ(cache.total, kImageCacheBudget);
  EXPECT_EQ(icon_cache_get(cache, "a"), nullptr);
  EXPECT_NE(icon_cache_get(cache, "full"), nullptr);
  icon_cache_insert(cache, "too-big", image_of(kImageCacheBudget + 1));
  EXPECT_EQ(icon_cache_get(cache, "too-big"), nullptr);
  EXPECT_NE(icon_cache_get(cache, "full"), nullptr);
  icon_cache_insert(cache, "full", image_of(10));
  EXPECT_EQ(cache.total, 10u);
}

TEST(IconCache, EvictsTheLeastRecentlyUsed) {
  ImageCache cache(300);
  icon_cache_insert(cache, "a", image_of(100));
  icon_cache_insert(cache, "b", image_of(100));
  icon_cache_insert(cache, "c", image_of(100));
  ASSERT_NE(icon_cache_get(cache, "a"), nullptr);
  icon_cache_insert(cache, "d", image_of(100));
  EXPECT_NE(icon_cache_get(cache, "a"), nullptr);
  EXPECT_EQ(icon_cache_get(cache, "b"), nullptr);
  EXPECT_LE(cache.total, 300u);
}

TEST(IconCache, RingIsCompactedOnlyPastTwiceTheEntriesPlus64) {
  ImageCache cache(kImageCacheBudget);
  icon_cache_insert(cache, "k", image_of(4));
  for (int i = 0; i < 65; ++i) icon_cache_get(cache, "k");
  EXPECT_EQ(cache.ring.size(), 66u);
  icon_cache_get(cache, "k");
  EXPECT_EQ(cache.ring.size(), 1u);
}

TEST(IconCache, KeysCarrySizeOnlyWhereItMatters) {
  EXPECT_EQ(sized_icon_cache_key(icon_cache_key(IconSpec::named("book")), 24, false), "named:book@24");
  EXPECT_TRUE(icon_key_size_independent(IconSpec::system("/x")));
  EXPECT_EQ(icon_cache_key(IconSpec::default_open("https://a")), "default-open:web");
  EXPECT_EQ(icon_cache_key(IconSpec::default_open("/a/Report.PDF")), "default-open:pdf");
  EXPECT_EQ(icon_cache_key(IconSpec::system("/no/such")), "system:\\no\\such:missing");
  EXPECT_EQ(normalize_icon_source_path("shell:pidl64:AbC"), "shell:pidl64:AbC");
}

TEST(IconCache, TouchedFileGetsANewKey) {
  test::TempDir dir;
  const auto file = dir.path() / "i.png";
  std::ofstream(file) << "one";
  const std::string before = normalize_icon_path(file);
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_NE(normalize_icon_path(file), before);
  EXPECT_NE(before.find(":3:"), std::string::npos);
}

class IconLoading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "icon_cache_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }
};

TEST_F(IconLoading, SizesAreClampedAndResourcesDecodedAtMost64) {
  test::TempDir dir;
  QImage big(200, 100, QImage::Format_RGBA8888);
  big.fill(Qt::red);
  const auto png = dir.path() / "big.png";
  ASSERT_TRUE(big.save(QString::fromStdString(png.string())));
  const IconLoader loader = make_icon_loader();
  const auto at128 = load_icon_image(loader, IconSpec::resource(png.string()), 128);
  ASSERT_NE(at128, nullptr);
  EXPECT_EQ(at128->width, 64u);
  EXPECT_EQ(at128->height, 32u);
  const auto glyph0 = load_icon_image(loader, IconSpec::named("book"), 0);
  ASSERT_NE(glyph0, nullptr);
  EXPECT_EQ(glyph0->width, 1u);
  const auto glyph200 = load_icon_image(loader, IconSpec::named("window"), 200);
  ASSERT_NE(glyph200, nullptr);
  EXPECT_EQ(glyph200->width, 128u);
  EXPECT_EQ(load_icon_image(loader, IconSpec::named("nope"), 24), nullptr);
}

TEST_F(IconLoading, OversizedInputsGiveNoImage) {
  test::TempDir dir;
  const auto file = dir.path() / "huge.png";
  std::ofstream(file, std::ios::binary) << std::string(kImageFileMaxBytes + 1, 'x');
  Guarded<BytesCache> locked{BytesCache(kBytesCacheBudget)};
  EXPECT_EQ(read_image_file_cached(file, locked), nullptr);
  QImage wide(5000, 4000, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  const auto wide_file = dir.path() / "wide.png";
  ASSERT_TRUE(wide.save(QString::fromStdString(wide_file.string())));
  const auto data = std::filesystem::file_size(wide_file);
  std::string content(data, '\0');
  std::ifstream(wide_file, std::ios::binary).read(content.data(), static_cast<std::streamsize>(data));
  EXPECT_FALSE(decode_raster_image(content, 64).has_value());
  EXPECT_FALSE(decode_raster_image("not an image", 64).has_value());
}

TEST_F(IconLoading, ConcurrentRequestsShareOneLoad) {
  const IconLoader loader = make_icon_loader();
  const std::string key = "named:book@24";
  const InFlightClaim first = claim_in_flight(loader, key);
  ASSERT_TRUE(first.loader);
  SharedIconImage got;
  std::thread waiter([&] { got = load_icon_image(loader, IconSpec::named("book"), 24); });
  // The waiter has joined the load once it holds the slot too (ours, the table's, its own);
  // completing earlier would let it load by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (first.slot.use_count() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GE(first.slot.use_count(), 3) << "the second request never joined the load";
  auto mine = image_of(16);
  complete_in_flight(loader, key, first, mine);
  waiter.join();
  EXPECT_EQ(got, mine);
  loader.in_flight->with([](InFlightLoads& loads) { EXPECT_TRUE(loads.empty()); });
}

TEST_F(IconLoading, SvgIsRasterisedCentredOnASquare) {
  const auto image = rasterize_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10"><rect width="20" height="10" fill="#ff0000"/></svg>)",
      20);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 20u);
  EXPECT_EQ(image->height, 20u);
  auto alpha = [&](int x, int y) { return image->pixels[(static_cast<std::size_t>(y) * 20 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(10, 1), 0);
  EXPECT_EQ(alpha(10, 10), 255);
  EXPECT_FALSE(rasterize_svg("<svg", 20));
}

}  // namespace
}  // namespace vemra::ui
