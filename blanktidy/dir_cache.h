// What each directory's configuration file gives (.editorconfig,
// .gitattributes), made once per directory and shared by the threads of a
// run; and the absolute paths its lookups are keyed by.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace blanktidy {

// The working directory (the system gives it without links); empty if it
// is gone.
std::string current_directory();

// path made absolute from cwd (unless it is), its empty and "." components
// dropped and ".." dropping the component before it, without looking at the
// file system: "" for /, else "/a/b".
std::string absolute_path(std::string_view cwd, std::string_view path);

// A file's bytes, if it is a regular file of at most max_size bytes that
// can be read, opened without following a link (open_no_links).
std::optional<std::string> read_small_file(const std::string& path, std::size_t max_size);

// A value for each directory (an absolute path without the trailing '/', ""
// for /), made at its first use and kept for the life of the cache. Threads
// that need one before it is there make it each (rather than wait, which
// costs more than reading a small file); the first one made is kept.
// Thread-safe.
template <typename T>
class PerDirectory {
 public:
  // The value of dir: make(dir) makes it, and may ask for the values of
  // other directories (its parent) through get().
  template <typename Make>
  const T& get(std::string_view dir, Make&& make) {
    Entry* entry = nullptr;
    {
      std::shared_lock lock(mutex_);
      if (const auto it = entries_.find(dir); it != entries_.end()) entry = it->second.get();
    }
    if (entry == nullptr) {
      std::unique_lock lock(mutex_);
      auto& slot = entries_[std::string(dir)];
      if (!slot) slot = std::make_unique<Entry>();
      entry = slot.get();
    }
    if (const T* made = entry->value.load(std::memory_order_acquire)) return *made;
    auto result = std::make_unique<T>(make(dir));
    const T* expected = nullptr;
    if (entry->value.compare_exchange_strong(expected, result.get(), std::memory_order_acq_rel)) {
      return *result.release();
    }
    return *expected;
  }

  // The same, through the calling thread's last directory, which its next
  // file most often shares: found without taking the lock.
  template <typename Make>
  const T& get_last(std::string_view dir, Make&& make) {
    Last& last = last_;
    if (last.cache_id != id_ || last.dir != dir) {
      last.dir = dir;
      last.value = &get(last.dir, make);
      last.cache_id = id_;
    }
    return *last.value;
  }

 private:
  struct Entry {
    std::atomic<const T*> value{nullptr};
    ~Entry() { delete value.load(); }
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct Last {
    std::uint64_t cache_id = 0;
    std::string dir;
    const T* value = nullptr;
  };
  static inline std::atomic<std::uint64_t> next_id_{1};
  static inline thread_local Last last_;

  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Entry>, Hash, std::equal_to<>> entries_;
  const std::uint64_t id_ = next_id_.fetch_add(1);
};

}  // namespace blanktidy
