/*
 * Extracts the version resource from a Windows executable by reading the file's bytes directly,
 * without any system call for versions, and looks up values in it. Reading goes from the headers
 * to the section table, then down three levels of resource directories to the data, and each read
 * is checked against the file size. The resulting block is a tree of nested nodes, which queries
 * walk by key. Query results are offsets into that block, so the caller has to keep it to read the
 * values.
 */
#include "platform/pe_version.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::platform {

namespace {

constexpr std::uint16_t kResourceTypeVersion = 16;
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint32_t kMaxDirectoryEntries = 4096;

// Both readers assemble little-endian values byte by byte, so neither alignment nor the host's
// byte order matters. The caller must have checked the length.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

class ImageFile {
 public:
  explicit ImageFile(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    std::error_code ec;
    size_ = std::filesystem::file_size(path, ec);
    // A failure to get the size marks the stream as failed, so ok() covers both opening and
    // measuring.
    if (ec) in_.setstate(std::ios::failbit);
  }
  bool ok() const { return static_cast<bool>(in_); }

  std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::size_t n) {
    // Subtracting instead of adding offset and n avoids overflow. It also runs before the
    // allocation, so a bogus length cannot demand more memory than the file's size.
    if (!in_ || offset > size_ || n > size_ - offset) return std::nullopt;
    std::vector<std::uint8_t> buf(n);
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(n));
    if (!in_ || static_cast<std::size_t>(in_.gcount()) != n) {
      // Without clearing the error, one short read would make all later reads fail.
      in_.clear();
      return std::nullopt;
    }
    return buf;
  }

 private:
  std::ifstream in_;
  std::uintmax_t size_ = 0;
};

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

// Maps an address in the loaded image to a file offset. With a section at address 0x1000, raw
// offset 0x600 and raw size 0x400, address 0x1010 has delta 0x10 and lies at 0x610.
std::optional<std::uint64_t> rva_to_offset(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t size) {
  for (const auto& s : sections) {
    const std::uint64_t span = std::max(s.virtual_size, s.raw_size);
    if (rva >= s.virtual_address && rva - s.virtual_address < span) {
      // Held in 64 bits so that adding a 32-bit size cannot wrap round and pass the check below.
      const std::uint64_t delta = rva - s.virtual_address;
      // The data must lie in the part of the section that the file holds.
      if (delta + size > s.raw_size) return std::nullopt;
      return static_cast<std::uint64_t>(s.raw_offset) + delta;
    }
  }
  return std::nullopt;
}

// The entry of a resource directory with the given id, or the first one when id is absent.
// Answers the entry's OffsetToData field.
std::optional<std::uint32_t> find_directory_entry(ImageFile& file, std::uint64_t dir_offset,
                                                  std::optional<std::uint16_t> id) {
  auto header = file.read(dir_offset, 16);
  if (!header) return std::nullopt;
  // Named and numbered entries follow the header in one array of 8-byte records, so both counts
  // are needed to size the read.
  const std::uint32_t named = le16(header->data() + 12);
  const std::uint32_t ids = le16(header->data() + 14);
  const std::uint32_t count = named + ids;
  if (count == 0 || count > kMaxDirectoryEntries) return std::nullopt;
  auto entries = file.read(dir_offset + 16, static_cast<std::size_t>(count) * 8);
  if (!entries) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t name = le32(entries->data() + i * 8);
    const std::uint32_t data = le32(entries->data() + i * 8 + 4);
    if (!id) return data;
    // A set high bit means that the field points to a name string, so it must not be compared as
    // an id.
    if ((name & 0x80000000u) == 0 && name == *id) return data;
  }
  return std::nullopt;
}

// A node of the version block. Its positions are absolute offsets into the block, and children is
// where its child nodes start, equal to end when there are none.
struct Node {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string key;
  std::size_t value_offset = 0;
  std::size_t value_length = 0;  // units for text, bytes otherwise
  bool is_text = false;
  std::size_t children = 0;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t v) { return (v + 3) & ~static_cast<std::size_t>(3); }

// The limit must not exceed the size of b. On success end is within the limit and children within
// end, so a child parsed against its parent's end cannot reach outside it.
std::optional<Node> parse_node(const std::vector<std::uint8_t>& b, std::size_t offset, std::size_t limit) {
  if (offset + 6 > limit) return std::nullopt;
  const std::size_t length = le16(b.data() + offset);
  if (length < 6 || offset + length > limit) return std::nullopt;
  Node n;
  n.begin = offset;
  n.end = offset + length;
  const std::size_t value_len = le16(b.data() + offset + 2);
  n.is_text = le16(b.data() + offset + 4) == 1;
  std::size_t p = offset + 6;
  std::size_t key_units = 0;
  while (true) {
    // The key must end with a zero unit inside the node; otherwise the scan would run into the
    // next one.
    if (p + 2 > n.end) return std::nullopt;
    if (le16(b.data() + p) == 0) break;
    p += 2;
    ++key_units;
  }
  n.key = utf16le_to_utf8(b.data() + offset + 6, key_units);
  // The value starts at the next multiple of four after the key's terminator. For "Translation" at
  // offset 0 that is 6 + 22 + 2 = 30, rounded up to 32.
  n.value_offset = align4(p + 2);
  const std::size_t available = n.value_offset < n.end ? n.end - n.value_offset : 0;
  if (n.is_text) {
    // Some resource compilers count text values in bytes; never read past the node.
    n.value_length = std::min(value_len, available / 2);
  } else {
    if (value_len > available) return std::nullopt;
    n.value_length = value_len;
  }
  const std::size_t value_bytes = n.is_text ? n.value_length * 2 : n.value_length;
  n.children = std::min(align4(n.value_offset + value_bytes), n.end);
  return n;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_file_version_info(const std::filesystem::path& path) {
  ImageFile file(path);
  if (!file.ok()) return std::nullopt;
  auto dos = file.read(0, 64);
  if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::nullopt;
  const std::uint32_t pe = le32(dos->data() + 0x3C);
  auto coff = file.read(pe, 24);
  if (!coff || le32(coff->data()) != 0x00004550) return std::nullopt;  // "PE\0\0"
  // The offsets skip the 4-byte signature in front of the COFF header.
  const std::uint32_t section_count = le16(coff->data() + 4 + 2);
  const std::uint32_t optional_size = le16(coff->data() + 4 + 16);
  if (section_count == 0 || section_count > kMaxSections || optional_size < 2) return std::nullopt;
  auto optional = file.read(static_cast<std::uint64_t>(pe) + 24, optional_size);
  if (!optional) return std::nullopt;
  const std::uint16_t magic = le16(optional->data());
  // PE32 and PE32+ optional headers differ in the width of some fields, which moves the directory
  // count from 92 to 108.
  std::size_t count_at = 0;
  if (magic == 0x10B) count_at = 92;
  else if (magic == 0x20B) count_at = 108;
  else return std::nullopt;
  const std::size_t dirs_at = count_at + 4;
  // Resources are the third directory, so at least three must be present. For PE32 they start at
  // 96, the header needs 96 + 24 = 120 bytes, and the resource address is at 112.
  if (optional_size < dirs_at + 3 * 8 || le32(optional->data() + count_at) < 3) return std::nullopt;
  const std::uint32_t resource_rva = le32(optional->data() + dirs_at + 2 * 8);
  if (resource_rva == 0) return std::nullopt;

  auto table = file.read(static_cast<std::uint64_t>(pe) + 24 + optional_size, static_cast<std::size_t>(section_count) * 40);
  if (!table) return std::nullopt;
  std::vector<Section> sections;
  for (std::uint32_t i = 0; i < section_count; ++i) {
    const std::uint8_t* s = table->data() + i * 40;
    // The file stores the virtual size before the address, the reverse of the order in Section.
    sections.push_back({le32(s + 12), le32(s + 8), le32(s + 16), le32(s + 20)});
  }
  const auto root = rva_to_offset(sections, resource_rva, 16);
  if (!root) return std::nullopt;

  // Type RT_VERSION, then the first name, then the first language.
  std::uint64_t dir = *root;
  std::optional<std::uint16_t> wanted = kResourceTypeVersion;
  for (int level = 0; level < 3; ++level) {
    const auto entry = find_directory_entry(file, dir, wanted);
    if (!entry) return std::nullopt;
    const bool is_directory = (*entry & 0x80000000u) != 0;
    // Entry offsets count from the resource root, not from the directory that holds them.
    const std::uint64_t next = *root + (*entry & 0x7FFFFFFFu);
    if (level < 2) {
      if (!is_directory) return std::nullopt;
      dir = next;
      wanted.reset();
      continue;
    }
    if (is_directory) return std::nullopt;
    auto data_entry = file.read(next, 16);
    if (!data_entry) return std::nullopt;
    // Unlike the directory offsets, this is an image address and has to go through the section
    // table.
    const std::uint32_t data_rva = le32(data_entry->data());
    const std::uint32_t size = le32(data_entry->data() + 4);
    if (size == 0 || size > kMaxVersionBlockBytes) return std::nullopt;
    const auto offset = rva_to_offset(sections, data_rva, size);
    if (!offset) return std::nullopt;
    auto block = file.read(*offset, size);
    // Only the outermost node is checked here; nested ones are checked when a query reaches them.
    if (!block || !parse_node(*block, 0, block->size())) return std::nullopt;
    return block;
  }
  return std::nullopt;
}

// Walks one key per path part, so "\StringFileInfo\040904B0\ProductName" descends three levels.
// Repeated backslashes count as one, and a path of nothing but backslashes gives the root's own
// value.
std::optional<VersionValue> query_version_value(const std::vector<std::uint8_t>& block, std::string_view sub_block) {
  auto node = parse_node(block, 0, block.size());
  if (!node) return std::nullopt;
  std::size_t pos = 0;
  while (pos < sub_block.size()) {
    while (pos < sub_block.size() && sub_block[pos] == '\\') ++pos;
    if (pos == sub_block.size()) break;
    const auto slash = sub_block.find('\\', pos);
    const auto name = sub_block.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    pos = slash == std::string_view::npos ? sub_block.size() : slash;
    std::optional<Node> found;
    for (std::size_t c = node->children; c < node->end;) {
      auto child = parse_node(block, c, node->end);
      // The next sibling's position depends on this one's length, so a malformed child ends the
      // search. A parsed node is at least 6 bytes long, so the loop always advances.
      if (!child) break;
      if (equals_ignore_ascii_case(child->key, name)) {
        found = child;
        break;
      }
      // A node's length leaves out the padding before its next sibling.
      c = align4(child->end);
    }
    if (!found) return std::nullopt;
    node = found;
  }
  // A key that exists without a value gives the same answer as a missing key.
  if (node->value_length == 0) return std::nullopt;
  return VersionValue{node->value_offset, node->value_length, node->is_text};
}

}  // namespace vemra::platform
