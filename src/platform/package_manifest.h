// Package manifests ("AppxManifest.xml"): a small XML reader that gives the elements with their
// attributes in document order, and the executable name of one application of a package.
// The reader processes no document type definitions: a DOCTYPE is an error, and only the five
// predefined entities and character references are known, so nothing is ever fetched or expanded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/result.h"

namespace vemra::platform {

inline constexpr std::size_t kMaxManifestBytes = 2 * 1024 * 1024;

struct XmlElement {
  std::string name;        // as written, with its prefix
  std::string local_name;  // without the prefix
  std::vector<std::pair<std::string, std::string>> attributes;  // names as written, values decoded

  const std::string* attribute(std::string_view attribute_name) const;
  bool operator==(const XmlElement&) const = default;
};

// Every element of a well-formed document in document order; the error names what is wrong.
Result<std::vector<XmlElement>> parse_xml_elements(std::string_view text);

// How many of the given Application elements have an "Executable" equal to the name, ignoring
// ASCII case.
std::size_t count_manifest_executables(const std::vector<const XmlElement*>& applications, std::string_view executable);

// The short name (file name without extension) of the executable that the manifest in the
// folder gives the application whose id follows the first "!" of the user model ID. Nothing on
// any failure, or when another application of the manifest names the same executable.
std::optional<std::string> read_appx_manifest(const std::filesystem::path& install_folder,
                                              std::string_view app_user_model_id);

}  // namespace vemra::platform
