#include "blanktidy/git_index.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace blanktidy {
namespace {

std::uint32_t be32(std::string_view data, std::size_t at) {
  auto b = reinterpret_cast<const unsigned char*>(data.data()) + at;
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

std::uint64_t be64(std::string_view data, std::size_t at) {
  return std::uint64_t{be32(data, at)} << 32 | be32(data, at + 4);
}

struct Entry {
  std::string path;
  std::uint32_t mode;
  unsigned stage;  // 0, or 1 to 3 in a conflict

  auto key() const { return std::tie(path, stage); }
};

// The link extension of a split index: the object name of its shared index
// and the bitmaps of the shared entries deleted and replaced since.
struct Link {
  std::string_view base;
  std::string_view deleted, replaced;  // empty when there are none
};

// One index file: its entries in its order, and its link extension.
bool parse(std::string_view data, std::size_t name_size, std::vector<Entry>& entries,
           std::optional<Link>& link, std::string& why) {
  why = "malformed";
  if (data.size() < 12 + name_size || data.substr(0, 4) != "DIRC") return false;
  std::uint32_t version = be32(data, 4);
  std::uint32_t count = be32(data, 8);
  if (version < 2 || version > 4) return false;
  const std::size_t end = data.size() - name_size;  // the checksum
  const std::size_t fixed = 42 + name_size;         // an entry up to its name
  if (count > end / fixed) return false;
  entries.reserve(count);
  std::size_t at = 12;
  std::string previous;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t start = at;
    if (end - at < fixed) return false;
    std::uint32_t mode = be32(data, at + 24);
    std::uint32_t flags = be32(data, at + 40 + name_size) >> 16;
    at += fixed;
    if ((flags & 0x4000) != 0) {
      if (version < 3) return false;
      at += 2;
    }
    std::string path;
    if (version == 4) {
      // The number of bytes to drop from the previous path, then the rest.
      std::uint64_t drop = 0;
      unsigned char c;
      do {
        if (at >= end) return false;
        c = static_cast<unsigned char>(data[at++]);
        drop = (drop << 7) | (c & 0x7f);
        if (c & 0x80) ++drop;
      } while ((c & 0x80) && drop < (1u << 24));
      if (drop > previous.size()) return false;
      path = previous.substr(0, previous.size() - drop);
    }
    std::size_t nul = data.find('\0', at);
    if (nul == std::string_view::npos || nul >= end) return false;
    path.append(data.substr(at, nul - at));
    at = nul + 1;
    if (version != 4) at = start + ((at - start + 7) & ~std::size_t{7});
    if (at > end) return false;
    previous = path;
    entries.push_back({std::move(path), mode, (flags >> 12) & 3});
  }
  // The extensions: those named in capitals are optional and only speed git
  // up (the cache tree, resolve-undo, the untracked cache, fsmonitor, the
  // end-of-index and entry offset tables); the others change what the
  // entries mean, and of those a sparse index (its directory entries stand
  // for the files below them) and a split index are read.
  for (std::size_t ext = at; end - ext >= 8;) {
    std::string_view signature = data.substr(ext, 4);
    std::size_t size = be32(data, ext + 4);
    ext += 8;
    if (size > end - ext) return false;
    std::string_view body = data.substr(ext, size);
    ext += size;
    if (signature[0] >= 'A' && signature[0] <= 'Z') continue;
    if (signature == "sdir") continue;
    if (signature != "link") {
      bool named = std::all_of(signature.begin(), signature.end(),
                               [](char c) { return c >= 'a' && c <= 'z'; });
      if (named) why = "its extension " + std::string(signature) + " is not supported";
      return false;
    }
    if (link || body.size() < name_size) return false;
    link.emplace();
    link->base = body.substr(0, name_size);
    body.remove_prefix(name_size);
    // Two EWAH bitmaps, each its size in bits, its count of 64-bit words,
    // the words and the place of its last run.
    // None when nothing was deleted or replaced since the split.
    int bitmaps = 0;
    for (std::string_view* bitmap : {&link->deleted, &link->replaced}) {
      if (body.empty()) break;
      if (body.size() < 12) return false;
      std::uint64_t words = be32(body, 4);
      if ((body.size() - 12) / 8 < words) return false;
      *bitmap = body.substr(8, words * 8);
      body.remove_prefix(12 + words * 8);
      ++bitmaps;
    }
    if (!body.empty() || bitmaps == 1) return false;
  }
  why.clear();
  return true;
}

// Calls take with each bit set in the EWAH words, in order: false when one
// is not below limit (or take says so).
template <typename Take>
bool each_bit(std::string_view words, std::size_t limit, Take take) {
  std::uint64_t bit = 0;
  for (std::size_t at = 0; at < words.size();) {
    // A marker: a run of words all 0 or all 1, then literal words.
    std::uint64_t marker = be64(words, at);
    at += 8;
    std::uint64_t run = ((marker >> 1) & 0xffffffff) * 64;
    if (run > limit - std::min<std::uint64_t>(bit, limit)) {
      if ((marker & 1) != 0) return false;
      bit = limit;  // and every later bit set is past it
    } else if ((marker & 1) != 0) {
      for (std::uint64_t k = 0; k < run; ++k) {
        if (!take(static_cast<std::size_t>(bit++))) return false;
      }
    } else {
      bit += run;
    }
    for (std::uint64_t literals = marker >> 33; literals > 0; --literals) {
      if (at >= words.size()) return false;
      std::uint64_t word = be64(words, at);
      at += 8;
      for (int k = 0; k < 64; ++k, ++bit) {
        if ((word >> k & 1) == 0) continue;
        if (bit >= limit || !take(static_cast<std::size_t>(bit))) return false;
      }
    }
  }
  return true;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// A split index: the shared entries, less those deleted, with those
// replaced, and the entries added since (each in place of a shared one of
// its path and stage, and a resolved one in place of the conflict's).
bool merge(std::vector<Entry>& entries, const Link& link, const SharedIndex& shared,
           std::size_t name_size, std::string& why) {
  std::string name = "sharedindex." + hex(link.base);
  std::optional<std::string> data = shared(name);
  std::vector<Entry> base;
  std::optional<Link> base_link;
  if (!data) {
    why = "its shared index " + name + " is missing";
    return false;
  }
  if (!parse(*data, name_size, base, base_link, why) || base_link) {
    why = "its shared index " + name + " is malformed";
    return false;
  }
  if (!std::is_sorted(base.begin(), base.end(),
                      [](const Entry& a, const Entry& b) { return a.key() < b.key(); })) {
    why = "its shared index " + name + " is malformed";
    return false;
  }
  why = "malformed";
  std::vector<char> gone(base.size(), 0);  // 1 deleted, 2 replaced
  std::size_t replaced = 0;
  bool fits = each_bit(link.replaced, base.size(), [&](std::size_t k) {
    if (replaced >= entries.size() || !entries[replaced].path.empty() || gone[k] != 0) {
      return false;
    }
    base[k].mode = entries[replaced].mode;
    base[k].stage = entries[replaced++].stage;
    gone[k] = 2;
    return true;
  });
  fits = fits && each_bit(link.deleted, base.size(), [&](std::size_t k) {
           if (gone[k] != 0) return false;
           gone[k] = 1;
           return true;
         });
  if (!fits) return false;
  std::vector<Entry> added(std::make_move_iterator(entries.begin() + replaced),
                           std::make_move_iterator(entries.end()));
  for (const Entry& entry : added) {
    if (entry.path.empty()) return false;
    auto same = [&](const Entry& e) { return e.path < entry.path; };
    auto it = std::partition_point(base.begin(), base.end(), same);
    for (; it != base.end() && it->path == entry.path; ++it) {
      if (entry.stage == 0 || it->stage == entry.stage) gone[it - base.begin()] = 1;
    }
  }
  entries.clear();
  for (std::size_t k = 0; k < base.size(); ++k) {
    if (gone[k] != 1) entries.push_back(std::move(base[k]));
  }
  for (Entry& entry : added) entries.push_back(std::move(entry));
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
  why.clear();
  return true;
}

}  // namespace

std::size_t object_name_size(std::string_view format) {
  return format == "sha1" ? 20 : format == "sha256" ? 32 : 0;
}

bool read_index(std::string_view data, std::size_t name_size, const SharedIndex& shared,
                std::vector<std::string>& paths, std::string& why) {
  std::vector<Entry> entries;
  std::optional<Link> link;
  if (!parse(data, name_size, entries, link, why)) return false;
  // A shared index named all zeros is none.
  if (link && link->base.find_first_not_of('\0') != std::string_view::npos &&
      !merge(entries, *link, shared, name_size, why)) {
    return false;
  }
  paths.reserve(paths.size() + entries.size());
  for (Entry& entry : entries) {
    // Regular files and links are entries; a submodule is a directory (its
    // own .git keeps the walk out).
    if ((entry.mode & 0170000) != 0160000) paths.push_back(std::move(entry.path));
  }
  if (!std::is_sorted(paths.begin(), paths.end())) {
    why = "malformed";
    return false;
  }
  return true;
}

}  // namespace blanktidy
