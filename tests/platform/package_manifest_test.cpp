#include "platform/package_manifest.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

using test::TempDir;

constexpr const char* kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- a package -->
<Package xmlns="http://schemas.microsoft.com/appx/manifest/foundation/windows10"
         xmlns:uap="http://schemas.microsoft.com/appx/manifest/uap/windows10">
  <Identity Name="Contoso.Editor" Version="1.0.0.0"/>
  <Applications>
    <Application Id="App" Executable="bin\tools\Editor.Main.exe" EntryPoint="Windows.FullTrustApplication">
      <uap:VisualElements DisplayName="Editor &amp; more" Description='Say "hi" &#x263A;'><![CDATA[ <ignored> ]]></uap:VisualElements>
    </Application>
    <Application Id="Second" Executable="shared.exe"/>
    <Application Id="Third" Executable="SHARED.EXE"/>
    <Application Id="NoExe"/>
  </Applications>
</Package>
)";

TEST(PackageManifest, ParsesElementsAndAttributesInDocumentOrder) {
  auto elements = parse_xml_elements(kManifest);
  ASSERT_TRUE(elements.ok()) << elements.error().chain();
  ASSERT_EQ(elements->size(), 8u);
  EXPECT_EQ((*elements)[0].name, "Package");
  const auto& visual = (*elements)[4];
  EXPECT_EQ(visual.name, "uap:VisualElements");
  EXPECT_EQ(visual.local_name, "VisualElements");
  EXPECT_EQ(*visual.attribute("DisplayName"), "Editor & more");
  EXPECT_EQ(*visual.attribute("Description"), "Say \"hi\" \xE2\x98\xBA");
}

TEST(PackageManifest, RejectsDocumentTypesUnknownEntitiesAndMalformedXml) {
  struct Case { const char* xml; const char* message_part; };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r a=\"&a;\"/>", "document type definition"},
      {"<!ENTITY x SYSTEM \"file:///etc/passwd\"><r/>", "markup declaration"},
      {"<r a=\"&ext;\"/>", "unknown entity &ext;"},
      {"<r>&#0;</r>", "out of range"},
      {"<r><a></r>", "closes nothing open"},
      {"<r><a>", "never closed"},
      {"<r/><s/>", "second root element"},
      {"<r a=\"1\" a=\"2\"/>", "repeated attribute a"},
      {"<r a=1/>", "unquoted attribute value"},
      {"<r a=\"<\"/>", "'<' in an attribute value"},
      {"", "no root element"},
      {"text<r/>", "text outside the root element"},
      {"<r>\xFF</r>", "not valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto r = parse_xml_elements(c.xml);
    ASSERT_FALSE(r.ok()) << c.xml;
    EXPECT_NE(r.error().message().find(c.message_part), std::string::npos) << r.error().message();
  }
}

TEST(PackageManifest, DeeplyNestedDocumentIsRefusedNotRecursed) {
  std::string xml;
  for (int i = 0; i < 100000; ++i) xml += "<a>";
  EXPECT_FALSE(parse_xml_elements(xml).ok());
}

TEST(PackageManifest, ExecutableOfOneApplication) {
  TempDir dir;
  dir.write("pkg/AppxManifest.xml", std::string("\xEF\xBB\xBF\xEF\xBB\xBF") + kManifest);
  struct Case { const char* aumid; std::optional<std::string> name; };
  const Case cases[] = {
      {"Contoso.Editor_8wekyb3d8bbwe!App", "Editor.Main"},
      {"Contoso.Editor_8wekyb3d8bbwe!app", "Editor.Main"},  // ids compare ignoring case
      {"Contoso.Editor_8wekyb3d8bbwe!Second", std::nullopt},  // shares its executable with Third
      {"Contoso.Editor_8wekyb3d8bbwe!NoExe", std::nullopt},
      {"Contoso.Editor_8wekyb3d8bbwe!Missing", std::nullopt},
      {"Contoso.Editor_8wekyb3d8bbwe", std::nullopt},
      {"Contoso!Editor!App", std::nullopt},  // everything after the first "!" is the id
  };
  for (const auto& c : cases) EXPECT_EQ(read_appx_manifest(dir / "pkg", c.aumid), c.name) << c.aumid;

  dir.write("two/AppxManifest.xml", "<Package><Application Id=\"Editor!App\" Executable=\"x/y.exe\"/></Package>");
  EXPECT_EQ(read_appx_manifest(dir / "two", "Contoso!Editor!App"), "y");
}

TEST(PackageManifest, UnreadableOrOversizedManifestGivesNothing) {
  TempDir dir;
  dir.write("empty/AppxManifest.xml", "");
  dir.write("big/AppxManifest.xml", "<P>" + std::string(kMaxManifestBytes, ' ') + "</P>");
  dir.write("broken/AppxManifest.xml", "<Package><Application Id=\"App\" Executable=\"a.exe\">");
  for (const char* folder : {"empty", "big", "broken", "missing"}) {
    EXPECT_EQ(read_appx_manifest(dir / folder, "P!App"), std::nullopt) << folder;
  }
}

}  // namespace
}  // namespace vemra::platform
