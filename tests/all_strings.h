// Every string over an alphabet, for tests that try them all.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// Calls check(text) for every text of up to max_length bytes over alphabet
// (the empty text first), and stops after a fatal failure.
template <class Check>
void for_each_string(std::string_view alphabet, std::size_t max_length, Check check) {
  for (std::size_t length = 0; length <= max_length; ++length) {
    std::size_t count = 1;
    for (std::size_t i = 0; i < length; ++i) count *= alphabet.size();
    for (std::size_t code = 0; code < count; ++code) {
      std::string text;
      for (std::size_t c = code, i = 0; i < length; ++i, c /= alphabet.size()) {
        text += alphabet[c % alphabet.size()];
      }
      check(text);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace testing_support
