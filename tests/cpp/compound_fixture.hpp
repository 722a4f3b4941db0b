// A small writer of OLE compound files (version 3, 512-byte sectors) for tests: a tree of
// storages and streams, streams under 4096 bytes in the mini stream and larger ones in
// ordinary sectors, each storage's children chained through their right siblings. A test
// may damage the result through the returned directory offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lq::test {

// Nodes are gathered first in one flat list, and build() then lays out the whole file from it. The
// index returned by storage() or stream() serves as the parent of later nodes, as the argument of
// entry_offset(), and as the place of the node's directory entry. In the file the FAT sectors come
// first, then the directory, the mini FAT, the mini stream and the large streams. Directory
// offsets exist only after build() has run.
struct CompoundNode {
  std::string name;  // ASCII
  std::uint8_t type = 2;  // 1 storage, 2 stream, 5 root
  // Used by build() as an unchecked index into the node list. The root's -1 is never read, because
  // the sibling loop starts at node 1.
  int parent = 0;         // index of the parent node (the root is node 0)
  std::string data;       // stream content
};

class CompoundFixture {
 public:
  CompoundFixture() { nodes_.push_back({"Root Entry", 5, -1, {}}); }
  int storage(std::string name, int parent = 0) {
    nodes_.push_back({std::move(name), 1, parent, {}});
    return static_cast<int>(nodes_.size()) - 1;
  }
  int stream(std::string name, std::string data, int parent = 0) {
    nodes_.push_back({std::move(name), 2, parent, std::move(data)});
    return static_cast<int>(nodes_.size()) - 1;
  }

  // The byte offset of directory entry `node` in the last built file.
  std::size_t entry_offset(int node) const { return entry_offsets_.at(static_cast<std::size_t>(node)); }

  // Each call lays the file out afresh and replaces the recorded entry offsets, so nodes added
  // after a build have no offset until the next one.
  std::vector<std::uint8_t> build() {
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
    const std::size_t n = nodes_.size();
    // Mini stream layout.
    std::string mini;
    std::vector<std::uint32_t> mini_start(n, kEnd);
    std::vector<std::uint32_t> mini_fat;
    for (std::size_t i = 0; i < n; ++i) {
      const CompoundNode& node = nodes_[i];
      if (node.type != 2 || node.data.size() >= 4096 || node.data.empty()) continue;
      // Padding keeps the mini stream a multiple of 64 bytes, so this division is exact. A first
      // stream of 100 bytes takes mini sectors 0 and 1, with mini FAT entries 1 and end; the next
      // stream starts at 2.
      const std::uint32_t first = static_cast<std::uint32_t>(mini.size() / 64);
      const std::uint32_t count = static_cast<std::uint32_t>((node.data.size() + 63) / 64);
      mini_start[i] = first;
      for (std::uint32_t k = 0; k < count; ++k) mini_fat.push_back(k + 1 < count ? first + k + 1 : kEnd);
      mini += node.data;
      mini.resize(static_cast<std::size_t>(first + count) * 64, '\0');
    }
    // A directory entry takes 128 bytes, four to a sector: five nodes need (5 + 3) / 4 = 2
    // sectors.
    const std::uint32_t dir_sectors = static_cast<std::uint32_t>((n + 3) / 4);
    const std::uint32_t minifat_sectors = static_cast<std::uint32_t>((mini_fat.size() + 127) / 128);
    const std::uint32_t ministream_sectors = static_cast<std::uint32_t>((mini.size() + 511) / 512);
    std::uint32_t big_sectors = 0;
    for (const CompoundNode& node : nodes_) {
      if (node.type == 2 && node.data.size() >= 4096) big_sectors += static_cast<std::uint32_t>((node.data.size() + 511) / 512);
    }
    std::uint32_t fat_sectors = 1;
    // The FAT must describe its own sectors too, so its size is raised until it fits. With 128
    // other sectors, one FAT sector makes 129, which needs two; two make 130, which still needs
    // two, and the loop ends.
    while (true) {
      const std::uint32_t total = fat_sectors + dir_sectors + minifat_sectors + ministream_sectors + big_sectors;
      const std::uint32_t need = (total + 127) / 128;
      if (need <= fat_sectors) break;
      fat_sectors = need;
    }
    const std::uint32_t total = fat_sectors + dir_sectors + minifat_sectors + ministream_sectors + big_sectors;
    std::vector<std::uint32_t> fat(static_cast<std::size_t>(fat_sectors) * 128, kFree);
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < fat_sectors; ++i) fat[next++] = kFatSect;
    // Reserves consecutive sectors and chains them in the FAT. A count of zero reserves nothing
    // and gives the end mark. The order of the calls below decides the order of the parts in the
    // file.
    auto run = [&](std::uint32_t count) {
      const std::uint32_t first = next;
      for (std::uint32_t k = 0; k < count; ++k, ++next) fat[next] = k + 1 < count ? next + 1 : kEnd;
      return count == 0 ? kEnd : first;
    };
    const std::uint32_t dir_first = run(dir_sectors);
    const std::uint32_t minifat_first = run(minifat_sectors);
    const std::uint32_t ministream_first = run(ministream_sectors);
    std::vector<std::uint32_t> big_start(n, kEnd);
    for (std::size_t i = 0; i < n; ++i) {
      const CompoundNode& node = nodes_[i];
      if (node.type == 2 && node.data.size() >= 4096) big_start[i] = run(static_cast<std::uint32_t>((node.data.size() + 511) / 512));
    }
    std::vector<std::uint8_t> out(512 + static_cast<std::size_t>(total) * 512, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
      out[at] = static_cast<std::uint8_t>(v);
      out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int k = 0; k < 4; ++k) out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    // Sector 0 starts right after the 512-byte header, so sector 2 is at byte 1536.
    auto sector = [](std::uint32_t s) { return 512 + static_cast<std::size_t>(s) * 512; };
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int k = 0; k < 8; ++k) out[static_cast<std::size_t>(k)] = sig[k];
    put16(0x18, 0x3E);
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    // The sector sizes as powers of two: 9 for 512 bytes, and 6 below for 64-byte mini sectors.
    // They must agree with the sizes used in the layout above.
    put16(0x1E, 9);
    put16(0x20, 6);
    put32(0x2C, fat_sectors);
    put32(0x30, dir_first);
    // The same cutoff that splits the streams above. A reader picks the FAT or the mini FAT by
    // comparing a stream's size with this value.
    put32(0x38, 4096);
    put32(0x3C, minifat_sectors ? minifat_first : kEnd);
    put32(0x40, minifat_sectors);
    put32(0x44, kEnd);
    put32(0x48, 0);
    // FAT sectors are numbered from 0, so slot i simply holds i. These 109 slots are the only list
    // of them, which limits a file to 109 * 128 = 13952 sectors.
    for (std::uint32_t i = 0; i < 109; ++i) put32(0x4C + 4 * i, i < fat_sectors ? i : kFree);
    for (std::size_t i = 0; i < fat.size(); ++i) put32(sector(0) + 4 * i, fat[i]);
    for (std::size_t i = 0; i < mini_fat.size(); ++i) put32(sector(minifat_first) + 4 * i, mini_fat[i]);
    // Marks the unused tail of the last mini FAT sector as free; left at zero, those entries would
    // read as links to mini sector 0.
    for (std::size_t i = 0; i < static_cast<std::size_t>(minifat_sectors) * 128; ++i) {
      if (i >= mini_fat.size()) put32(sector(minifat_first) + 4 * i, kFree);
    }
    for (std::size_t i = 0; i < mini.size(); ++i) out[sector(ministream_first) + i] = static_cast<std::uint8_t>(mini[i]);
    for (std::size_t i = 0; i < n; ++i) {
      if (big_start[i] == kEnd) continue;
      const std::string& d = nodes_[i].data;
      for (std::size_t k = 0; k < d.size(); ++k) out[sector(big_start[i]) + k] = static_cast<std::uint8_t>(d[k]);
    }
    // Directory: children chained through right siblings, in node order.
    std::vector<std::uint32_t> child(n, kNone), right(n, kNone), last(n, kNone);
    // The first child hangs from its parent and each later one from the child before it. Nodes 1,
    // 2 and 3 under the root give child[0] = 1, right[1] = 2 and right[2] = 3.
    for (std::size_t i = 1; i < n; ++i) {
      const std::size_t p = static_cast<std::size_t>(nodes_[i].parent);
      if (child[p] == kNone) {
        child[p] = static_cast<std::uint32_t>(i);
      } else {
        right[last[p]] = static_cast<std::uint32_t>(i);
      }
      last[p] = static_cast<std::uint32_t>(i);
    }
    entry_offsets_.assign(n, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(dir_sectors) * 4; ++i) {
      const std::size_t at = sector(dir_first) + 128 * i;
      // Spare entries filling the last directory sector keep type 0, but need explicit empty
      // links, since 0 would point at the root.
      if (i >= n) {
        put32(at + 0x44, kNone);
        put32(at + 0x48, kNone);
        put32(at + 0x4C, kNone);
        continue;
      }
      entry_offsets_[i] = at;
      const CompoundNode& node = nodes_[i];
      // Names are stored as UTF-16 little endian. Only the low byte is written and the high one
      // stays zero, which is why names must be ASCII.
      for (std::size_t k = 0; k < node.name.size() && k < 31; ++k) out[at + 2 * k] = static_cast<std::uint8_t>(node.name[k]);
      // The length is in bytes and counts the terminating null: "Root Entry" gives (10 + 1) * 2 =
      // 22.
      put16(at + 0x40, static_cast<std::uint32_t>((std::min<std::size_t>(node.name.size(), 31) + 1) * 2));
      out[at + 0x42] = node.type;
      out[at + 0x43] = 1;
      put32(at + 0x44, kNone);
      put32(at + 0x48, right[i]);
      put32(at + 0x4C, child[i]);
      // The root's entry locates the mini stream, with its padded size. A stream's entry holds its
      // exact size, which lets a reader drop the padding.
      if (node.type == 5) {
        put32(at + 0x74, mini.empty() ? kEnd : ministream_first);
        put32(at + 0x78, static_cast<std::uint32_t>(mini.size()));
      } else if (node.type == 2) {
        put32(at + 0x74, node.data.size() >= 4096 ? big_start[i] : (node.data.empty() ? kEnd : mini_start[i]));
        put32(at + 0x78, static_cast<std::uint32_t>(node.data.size()));
      }
    }
    return out;
  }

 private:
  std::vector<CompoundNode> nodes_;
  std::vector<std::size_t> entry_offsets_;
};

}  // namespace lq::test
