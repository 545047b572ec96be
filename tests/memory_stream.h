// In-memory streams for driving the filter cores in-process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream.h"

namespace testing_support {

// Hands out the input in pieces that end at the given offsets (and at the
// end), so that every state of a filter can be made to cross a refill.
class MemorySource final : public common::ByteSource {
 public:
  explicit MemorySource(std::string_view data, std::vector<std::size_t> cuts = {})
      : data_(data), cuts_(std::move(cuts)) {}

 private:
  bool refill() override {
    if (pos_ >= data_.size()) return false;
    std::size_t stop = data_.size();
    while (cut_ < cuts_.size() && cuts_[cut_] <= pos_) ++cut_;
    if (cut_ < cuts_.size() && cuts_[cut_] < stop) stop = cuts_[cut_];
    next_ = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
    end_ = reinterpret_cast<const unsigned char*>(data_.data()) + stop;
    pos_ = stop;
    return true;
  }

  std::string_view data_;
  std::vector<std::size_t> cuts_;
  std::size_t cut_ = 0;
  std::size_t pos_ = 0;
};

// Collects the output through a buffer of the given size.
class MemorySink final : public common::ByteSink {
 public:
  explicit MemorySink(std::size_t buffer_size = 7) : buffer_(buffer_size) {
    base_ = next_ = buffer_.data();
    end_ = base_ + buffer_.size();
  }
  const std::string& str() {
    flush();
    return out_;
  }

 private:
  void drain() override {
    out_.append(reinterpret_cast<const char*>(base_), static_cast<std::size_t>(next_ - base_));
    next_ = base_;
  }

  std::vector<unsigned char> buffer_;
  std::string out_;
};

}  // namespace testing_support
