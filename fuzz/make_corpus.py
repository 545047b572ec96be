#!/usr/bin/env python3
"""Writes the seed corpus: a few inputs per target that reach each state of the
filters, with cut points placed inside a run of blanks, after a backslash,
between "/" and "*", and inside a string literal."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunking(sink_size, cuts):
    return bytes([(len(cuts) << 4) | (sink_size - 1)]) + b"".join(struct.pack("<H", c) for c in cuts)


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# blankfold_core: mode (0 default stops, 1 interval, 2 list), its numbers, chunking, text.
DEFAULT, INTERVAL, LIST = b"\x00", b"\x01", b"\x02"
write("blankfold_core", "blank_run", DEFAULT + chunking(1, [3, 9]) + b"x       y        z\n")
write("blankfold_core", "pending_at_end", INTERVAL + bytes([3]) + chunking(2, [5]) + b"ab          ")
write("blankfold_core", "string", DEFAULT + chunking(3, [4, 12]) + b'"a        b"          c\n"open\n        x"\n')
write("blankfold_core", "backslash", DEFAULT + chunking(1, [2, 3, 14]) + b'\\        \\"        "\\\\"        x\n')
write("blankfold_core", "comment", DEFAULT + chunking(4, [1, 7]) + b'/* "  */        x */        "  y  "/*/        z\n')
write("blankfold_core", "stop_list", LIST + bytes([1, 3, 4]) + chunking(1, [2]) + b"a   b\n      c\n")
write("blankfold_core", "tab", DEFAULT + chunking(2, [3]) + b"ab  \tcd\n")
write("blankfold_core", "long_line", DEFAULT + chunking(16, [250, 260]) + b"x" * 240 + b" " * 20 + b"y\n")
write("blankfold_core", "eight_bit", INTERVAL + bytes([254]) + chunking(5, [1]) + bytes(range(10, 256)) + b" " * 12 + b"\xff\n")

# edgetrim_core: option byte (odd: "s" or "/s"), chunking, text.
NONE, OPT = b"\x00", b"\x01"
write("edgetrim_core", "trailing", NONE + chunking(1, [3, 4]) + b"ab  \n   \n\n  a   b\nab  ")
write("edgetrim_core", "tab_cr", NONE + chunking(2, [2]) + b"a \t \nb  \r  \n")
write("edgetrim_core", "bit7", OPT + chunking(3, [2, 6]) + b"a  \xa0\na\xa0b\na  \x8ab\x80\xc1\xff  ")
write("edgetrim_core", "eight_bit_kept", NONE + chunking(1, [5]) + b"a  \xa0\n\xff \x8a  \n")

# blankfold_args: word count, then words as length byte and bytes.
def words(*ws):
    return bytes([len(ws)]) + b"".join(bytes([len(w)]) + w for w in ws)


write("blankfold_args", "none", words())
write("blankfold_args", "interval", words(b" +8x"))
write("blankfold_args", "refused", words(b"65536"))
write("blankfold_args", "wrap", words(b"65791"))
write("blankfold_args", "list", words(b"4", b"\t-65532", b"9"))
write("blankfold_args", "list_refused", words(b"8", b"300", b"abc"))

# edgetrim_args: the same layout.
write("edgetrim_args", "none", words())
write("edgetrim_args", "s", words(b"/S"))
write("edgetrim_args", "refused", words(b"-s"))
write("edgetrim_args", "two", words(b"s", b"s"))

# tidy: rules byte (mode % 3, language / 3 % 3: 0 C and C++, 1 Markdown, 2
# other; bit 7 strips bit 7), stops byte (interval % 16 + 1; bit 7: a list of
# (byte >> 4 & 7) columns follows), chunking, text.
FOLD_C, EXPAND_C, TRIM_MD = b"\x01", b"\x02", b"\x03"
write("tidy", "literals", FOLD_C + b"\x07" + chunking(1, [5, 20, 33]) +
      b"c = '\"';        \"a        b\";  // see src/*.c\n\"x\ty\"\t  z  \r\n")
write("tidy", "raw_and_splices", FOLD_C + b"\x03" + chunking(1, [4, 9, 17]) +
      b'R"d(  )"    )d"  x  u\\\n8"a  b"  /\\\n*  *\\  \n/    1\'000\'  \'\n')
write("tidy", "headers", EXPAND_C + b"\xa0\x05\x0c\x14" + chunking(1, [3, 11]) +
      b"#  include <a  b.h>\t\n#if __has_include( <c\td> )\n\tx\t\ty\n")
write("tidy", "markdown", TRIM_MD + b"\x00" + chunking(2, [2, 6]) + b"a   \n  \nb  \r\nc\t  ")

# binary_probe: where byte (bit 0: across the end of the probe, the rest a
# shift), text.
write("binary_probe", "text_controls", b"\x06" + b"a\tb\r\n\x1b[0m\x07\x08\x0b\x0c\x7f\x80\xff" * 5)
write("binary_probe", "zlib_object", b"\x00" + b"x\x01+)JMU04f040031Q\xc8\x1a")
write("binary_probe", "probe_end", b"\x01" + b" " * 63 + b"\x02" + b" " * 40)
write("binary_probe", "wide_mark", b"\x00\xff\xfea\x00")
