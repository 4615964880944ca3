// Icon descriptions: IconSpec is the system's own, IconRef what plugins put in their records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/path.h"

namespace vemra {

struct IconSpec {
  struct Calculator {
    friend bool operator==(const Calculator&, const Calculator&) = default;
  };
  // An image file (raster or SVG).
  struct Resource {
    Path path;
    friend bool operator==(const Resource&, const Resource&) = default;
  };
  // The shell icon of a path. The path is shared between copies (and threads): results are
  // copied often and this is the icon of most application records.
  struct System {
    std::shared_ptr<const Path> path;
    const Path& get() const;
    friend bool operator==(const System& a, const System& b);
  };
  struct SystemIndexed {
    Path path;
    std::int32_t index = 0;
    friend bool operator==(const SystemIndexed&, const SystemIndexed&) = default;
  };
  // The icon of the target's default handler (by file type when the file does not exist).
  struct DefaultOpen {
    Path path;
    friend bool operator==(const DefaultOpen&, const DefaultOpen&) = default;
  };
  // A built-in glyph by id.
  struct Named {
    std::string id;
    friend bool operator==(const Named&, const Named&) = default;
  };
  // An image at a URL.
  struct Remote {
    std::string url;
    friend bool operator==(const Remote&, const Remote&) = default;
  };

  using Value = std::variant<Calculator, Resource, System, SystemIndexed, DefaultOpen, Named, Remote>;
  Value value;

  static IconSpec calculator() { return IconSpec{Calculator{}}; }
  static IconSpec resource(Path path) { return IconSpec{Resource{std::move(path)}}; }
  static IconSpec system(Path path) { return IconSpec{System{std::make_shared<const Path>(std::move(path))}}; }
  static IconSpec system_indexed(Path path, std::int32_t index) { return IconSpec{SystemIndexed{std::move(path), index}}; }
  static IconSpec default_open(Path path) { return IconSpec{DefaultOpen{std::move(path)}}; }
  static IconSpec named(std::string id) { return IconSpec{Named{std::move(id)}}; }
  static IconSpec remote(std::string url) { return IconSpec{Remote{std::move(url)}}; }

  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }

  friend bool operator==(const IconSpec&, const IconSpec&) = default;
};

inline constexpr std::array<std::string_view, 7> kIconSpecNames = {
    "Calculator", "Resource", "System", "SystemIndexed", "DefaultOpen", "Named", "Remote"};

// The variant name, for a one-value variant its path or text in parentheses, for
// SystemIndexed its named fields: SystemIndexed { path: "...", index: 3 }.
void debug_format_icon_spec(std::string& out, const IconSpec& icon);
void debug_append(std::string& out, const IconSpec& icon);

// Every path of the icon has a text form that can be stored.
bool icon_paths_are_utf8(const IconSpec& icon);

// An icon reference of plugin records, tagged by "type"; only ever read.
struct IconRef {
  // A file in the plugin's folder, relative to it.
  struct Resource {
    std::string path;
    friend bool operator==(const Resource&, const Resource&) = default;
  };
  struct File {
    std::string path;
    friend bool operator==(const File&, const File&) = default;
  };
  // A path whose shell icon is shown.
  struct System {
    std::string target;
    friend bool operator==(const System&, const System&) = default;
  };
  struct Named {
    std::string id;
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct Remote {
    std::string url;
    friend bool operator==(const Remote&, const Remote&) = default;
  };

  using Value = std::variant<Resource, File, System, Named, Remote>;
  Value value;

  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }

  friend bool operator==(const IconRef&, const IconRef&) = default;
};

// The tags ("type" values) in variant order, and the variant names used in expectation texts.
inline constexpr std::array<std::string_view, 5> kIconRefTags = {"resource", "file", "system", "named", "remote"};
inline constexpr std::array<std::string_view, 5> kIconRefVariantNames = {"Resource", "File", "System", "Named", "Remote"};
// The one field of each variant, in variant order.
inline constexpr std::array<std::string_view, 5> kIconRefFieldNames = {"path", "path", "target", "id", "url"};

}  // namespace vemra
