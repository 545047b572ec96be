// The trailing-blank filter and its option.
#pragma once

#include <span>

#include "common/stream.h"

namespace edgetrim {

enum class OptionCheck { ok, too_many_arguments, invalid_option };

// No word: trim only. One word: "s" or "/s", the letter in either case, sets
// strip_bit7. Two or more words are refused by their count alone.
OptionCheck check_option(std::span<const char* const> words, bool& strip_bit7);

// Copies in to out without the blanks that end a line or the input. With
// strip_bit7, bit 7 of every byte is cleared before anything else is done with it.
void trim_blanks(bool strip_bit7, common::ByteSource& in, common::ByteSink& out);

// The same filter, working on whole blocks of the input; gives the same bytes
// as trim_blanks, which is its test oracle. With strip_bit7 it works in one
// static buffer: one call at a time.
void trim_blanks_fast(bool strip_bit7, common::ByteSource& in, common::ByteSink& out);

}  // namespace edgetrim
