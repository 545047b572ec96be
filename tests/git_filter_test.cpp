// git's filter process in this process: the pkt-line reader and writer on
// files, and whole sessions from a request file to an answer file.
#include "blanktidy/git_filter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "program.h"

// Allocations in this program fail from the n-th on where fail_from is n
// (counted by allocations), as when memory runs out.
std::atomic<long> fail_from{-1};
std::atomic<long> allocations{0};

void* operator new(std::size_t size) {
  long from = fail_from.load();
  if (from >= 0 && allocations++ >= from) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // new is malloc here
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using blanktidy::kMaxPacket;
using blanktidy::kMaxPacketData;
using blanktidy::PacketReader;
using namespace std::string_literals;

std::string pkt(const std::string& data) {
  char length[5];
  std::snprintf(length, sizeof length, "%04zx", data.size() + 4);
  return length + data;
}
const std::string kFlush = "0000";

// A file's contents as an open descriptor, read from its start.
struct InputFile {
  explicit InputFile(const std::string& data) : path(testing_support::temp_file(data)) {
    fd = open(path.c_str(), O_RDONLY);
  }
  ~InputFile() {
    close(fd);
    std::remove(path.c_str());
  }
  std::string path;
  int fd;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a reader makes of an input: each data packet as its data, "<0000>",
// "<0001>" and "<0002>" for the others, then "<end>" or "error: " and the
// message.
std::vector<std::string> read_all(const std::string& input) {
  InputFile file(input);
  PacketReader reader(file.fd);
  std::vector<std::string> got;
  try {
    for (;;) {
      switch (reader.next()) {
        case PacketReader::Kind::data:
          got.emplace_back(reader.data());
          break;
        case PacketReader::Kind::flush:
          got.emplace_back("<0000>");
          break;
        case PacketReader::Kind::delim:
          got.emplace_back("<0001>");
          break;
        case PacketReader::Kind::response_end:
          got.emplace_back("<0002>");
          break;
        case PacketReader::Kind::end_of_input:
          got.emplace_back("<end>");
          return got;
      }
    }
  } catch (const blanktidy::ProtocolError& e) {
    got.push_back("error: "s + e.what());
  }
  return got;
}

struct ReaderCase {
  const char* name;
  std::string input;
  std::vector<std::string> packets;
};

class PacketReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(PacketReaderTest, Reads) {
  EXPECT_EQ(read_all(GetParam().input), GetParam().packets);
}

const std::string kFull(kMaxPacketData, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketReaderTest,
    ::testing::Values(
        ReaderCase{"special_packets",
                   "0000000100020004" + pkt("ab\n"),
                   {"<0000>", "<0001>", "<0002>", "", "ab\n", "<end>"}},
        ReaderCase{"nothing", "", {"<end>"}},
        ReaderCase{"hex_either_case", "000Aabcdef000aabcdef", {"abcdef", "abcdef", "<end>"}},
        ReaderCase{"longest", "fff0" + kFull, {kFull, "<end>"}},
        ReaderCase{"longer_than_longest",
                   "fff1" + kFull + "x",
                   {"error: packet of 65521 bytes, more than 65520"}},
        ReaderCase{"length_0003", "0003", {"error: malformed packet length '0003'"}},
        ReaderCase{
            "length_not_hex", pkt("a") + "00g5x", {"a", "error: malformed packet length '00g5'"}},
        ReaderCase{"length_with_blank", " 005x", {"error: malformed packet length ' 005'"}},
        ReaderCase{"end_inside_length",
                   pkt("a") + "00",
                   {"a", "error: input ends inside a packet length"}},
        ReaderCase{"end_inside_data", "0009abc", {"error: input ends inside a packet"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Packets of every length around the reader's buffer, so that many of them
// straddle its refills.
TEST(PacketReader, PacketsAcrossRefills) {
  std::string input;
  std::vector<std::string> want;
  for (std::size_t n = 0; n < 40; ++n) {
    std::string data((n * 7919) % (kMaxPacketData + 1), static_cast<char>('a' + n % 26));
    input += pkt(data);
    want.push_back(data);
  }
  want.emplace_back("<end>");
  EXPECT_EQ(read_all(input), want);
}

TEST(PacketWriter, SplitsAndFrames) {
  std::string path = testing_support::temp_file("");
  int fd = open(path.c_str(), O_WRONLY);
  blanktidy::PacketWriter writer(fd);
  std::string big = std::string(kMaxPacketData, 'a') + std::string(kMaxPacketData, 'b') + "c";
  writer.data(big);
  writer.data("");
  writer.line("status=success");
  writer.flush_packet();
  writer.send();
  close(fd);
  EXPECT_EQ(read_file(path), "fff0" + std::string(kMaxPacketData, 'a') + "fff0" +
                                 std::string(kMaxPacketData, 'b') + "0005c" +
                                 pkt("status=success\n") + kFlush);
  std::remove(path.c_str());
}

// Whole sessions: git's side written to a file first, the filter's answer
// read back as packets (in the form of read_all).
struct Session {
  int status;
  std::vector<std::string> answer;
  std::string err;
};

// With fail_at n, the filter's allocations fail from the n-th on.
Session serve(const std::string& request, const blanktidy::Options& options,
              std::size_t spill_above = blanktidy::kSpillAbove, long fail_at = -1) {
  InputFile in(request);
  std::string out_path = testing_support::temp_file("");
  int out = open(out_path.c_str(), O_WRONLY);
  testing::internal::CaptureStderr();
  Session s;
  allocations.store(0);
  fail_from.store(fail_at);
  s.status = blanktidy::git_filter(options, in.fd, out, spill_above);
  fail_from.store(-1);
  s.err = testing::internal::GetCapturedStderr();
  close(out);
  s.answer = read_all(read_file(out_path));
  std::remove(out_path.c_str());
  return s;
}

const std::string kHandshake = pkt("git-filter-client\n") + pkt("version=2\n") + kFlush +
                               pkt("capability=clean\n") + pkt("capability=smudge\n") +
                               pkt("capability=delay\n") + kFlush;
const std::vector<std::string> kServerHandshake{
    "git-filter-server\n", "version=2\n",         "<0000>",
    "capability=clean\n",  "capability=smudge\n", "<0000>"};

// A command on a blob, its content in packets of up to piece bytes.
std::string command(const std::string& name, const std::string& path, const std::string& content,
                    std::size_t piece = kMaxPacketData) {
  std::string r = pkt("command=" + name + "\n") + pkt("pathname=" + path + "\n") + kFlush;
  for (std::size_t at = 0; at < content.size(); at += piece) r += pkt(content.substr(at, piece));
  return r + kFlush;
}

// The answer of success: the content in packets as the writer splits it.
std::vector<std::string> success(const std::string& content) {
  std::vector<std::string> a{"status=success\n", "<0000>"};
  for (std::size_t at = 0; at < content.size(); at += kMaxPacketData) {
    a.push_back(content.substr(at, kMaxPacketData));
  }
  a.insert(a.end(), {"<0000>", "<0000>"});
  return a;
}

std::vector<std::string> answers(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all = kServerHandshake;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  all.emplace_back("<end>");
  return all;
}

blanktidy::Options mode(blanktidy::Mode m) {
  blanktidy::Options o;
  o.mode = m;
  return o;
}

const std::string kSource = "int x;  \n        if (a)  b = \"a        b\";  \n";
const std::string kFolded = "int x;\n\tif (a)\tb = \"a        b\";\n";
const std::string kExpanded = "int x;\n        if (a)  b = \"a        b\";\n";

// A NUL in the first 8000 bytes, in the sixth packet.
const std::string kLateNul = std::string(5000, 'x') + "  \n\0"s;

// Each blob by the rules of a file of its pathname: clean folds C and C++,
// smudge expands them back, other files are trimmed on clean and pass on
// smudge, binary blobs pass both ways
// (a NUL byte or another control byte that text does not use in the first
// 8000 bytes, in whichever packet, or a UTF-16 byte order mark: the zlib
// stream of a loose object starts "x\x01"). Keys other than command and pathname
// are ignored.
TEST(GitFilter, CleanAndSmudgeByPathname) {
  std::string request =
      kHandshake + command("clean", "src/a.c", kSource) + command("smudge", "src/a.c", kFolded) +
      command("clean", "dir.c/Makefile", "a:       b  \n\tc \n") +
      command("clean", "notes.md", "line   \nend  ") + command("smudge", "notes.md", "a\tb  \n") +
      command("clean", "blob.c", "x  \n\0        y  \n"s) +
      command("clean", "late.c", kLateNul, 1000) + command("clean", "wide.c", "\xff\xfe  \n\n") +
      command("clean", "objects/ab/cdef", "x\x01  \n\t \n") +
      command("smudge", "dos.c", "a  \r\n\x1a") + pkt("command=smudge\n") + pkt("pathname=b.c\n") +
      pkt("ref=refs/heads/x\n") + pkt("treeish=0123\n") + pkt("blob=4567\n") + kFlush +
      pkt("\tz\n") + kFlush;
  Session s = serve(request, mode(blanktidy::Mode::fold));
  EXPECT_EQ(s.answer,
            answers({success(kFolded), success(kExpanded), success("a:       b\n\tc\n"),
                     success("line  \nend"), success("a\tb  \n"), success("x  \n\0        y  \n"s),
                     success(kLateNul), success("\xff\xfe  \n\n"), success("x\x01  \n\t \n"),
                     success("a  \r\n\x1a"), success("        z\n")}));
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
}

// Memory that runs out at any allocation fails that blob alone ("status=error",
// its message, the rest of its packets read) and the next blobs are
// answered as ever; outside a blob, or once its answer has started, the
// process ends with status 2. It never ends otherwise (std::terminate).
TEST(GitFilter, OutOfMemoryFailsTheBlob) {
  const std::string ys(3 * kMaxPacketData, 'y');
  const std::vector<std::string> names = {"a.c", "big.c", "b.txt"};
  const std::vector<std::string> blobs = {kSource, kSource + ys + "  \n", "b  \n"};
  const std::vector<std::vector<std::string>> right = {
      success(kFolded), success(kFolded + ys + "\n"), success("b\n")};
  std::string request = kHandshake;
  for (std::size_t k = 0; k < blobs.size(); ++k)
    request += command("clean", names[k], blobs[k], 1000);
  // The filter's allocations in a session where none fails.
  serve(request, mode(blanktidy::Mode::fold), 64 << 10, LONG_MAX);
  const long total = allocations.load();
  bool failed_alone = false;
  for (long n = 0; n < total; ++n) {
    Session s = serve(request, mode(blanktidy::Mode::fold), 64 << 10, n);
    if (s.status == 2) {
      EXPECT_NE(s.err.find("out of memory"), std::string::npos) << n;
      continue;
    }
    ASSERT_EQ(s.status, 0) << n;
    std::vector<std::vector<std::string>> parts;
    for (std::size_t k = 0; k < blobs.size(); ++k) {
      bool failed = s.err.find("blanktidy: " + names[k] + ": out of memory, left alone\n") !=
                    std::string::npos;
      parts.push_back(failed ? std::vector<std::string>{"status=error\n", "<0000>"} : right[k]);
      failed_alone = failed_alone || failed;
    }
    ASSERT_TRUE(s.answer == answers(parts)) << n << ": " << s.err;
  }
  EXPECT_TRUE(failed_alone);
}

// --expand stores blanks and checks out TABs; a smudge keeps the stops and
// leaves bit 7 alone; trim alone (with bit 7) passes every smudge unchanged.
TEST(GitFilter, ReverseOfEachMode) {
  std::string request =
      kHandshake + command("clean", "a.c", kFolded + "\t ") + command("smudge", "a.c", kExpanded);
  EXPECT_EQ(serve(request, mode(blanktidy::Mode::expand)).answer,
            answers({success(kExpanded), success(kFolded)}));
  blanktidy::Options fold4 = mode(blanktidy::Mode::fold);
  fold4.stops.interval = 4;
  fold4.strip_bit7 = true;
  request = kHandshake + command("clean", "a.c", "\xe1       y\n") +
            command("smudge", "a.c", "\xe1\t\ty\n");
  EXPECT_EQ(serve(request, fold4).answer,
            answers({success("a\t\ty\n"), success("\xe1       y\n")}));
  blanktidy::Options trim;
  trim.strip_bit7 = true;
  request = kHandshake + command("clean", "a.c", "\xe1  \n") + command("smudge", "a.c", "\xe1  \n");
  EXPECT_EQ(serve(request, trim).answer, answers({success("a\n"), success("\xe1  \n")}));
}

// Trim alone: a blob held in memory is trimmed as a file is (C and C++
// looked through first, so that a raw string or a line splice ended by a CR
// keeps its blanks), and a blob too large to hold, streamed, gets the same
// answer. So does the smudge after --fold of a C or C++ blob without a TAB
// (nothing to expand).
TEST(GitFilter, TrimHeldAndStreamed) {
  struct Case {
    const char* path;
    std::string content;
    std::string trimmed;
    bool smudge_trims;
  };
  const std::vector<Case> cases{
      {"a.c", "int x;  \r\n\ty = 1; \t\n  ", "int x;\r\n\ty = 1;\n", false},
      {"b.c", "int x;  \r\n  y = 1;  \n  ", "int x;\r\n  y = 1;\n", true},
      {"raw.cc", "s = R\"(a  \nb)\";  \n", "s = R\"(a  \nb)\";\n", true},
      {"splice.h", "#define A \\\r  \n  1  \n", "#define A \\\r  \n  1\n", true},
      {"Makefile", "a:  \n\tb \r\n", "a:\n\tb\r\n", false},
  };
  for (const Case& c : cases) {
    std::string content;
    std::string trimmed;
    for (int i = 0; i < 1000; ++i) {
      content += c.content + "\n";
      trimmed += c.trimmed + "\n";
    }
    for (auto [blob, want] : {std::pair{c.content, c.trimmed}, std::pair{content, trimmed}}) {
      std::string request = kHandshake + command("clean", c.path, blob, 1000);
      std::vector<std::string> answer = answers({success(want)});
      EXPECT_EQ(serve(request, {}).answer, answer) << c.path;
      EXPECT_EQ(serve(request, {}, 1000).answer, answer) << c.path << ", streamed";
      if (!c.smudge_trims) continue;
      request = kHandshake + command("smudge", c.path, blob, 1000);
      EXPECT_EQ(serve(request, mode(blanktidy::Mode::fold)).answer, answer) << c.path;
      EXPECT_EQ(serve(request, mode(blanktidy::Mode::fold), 1000).answer, answer)
          << c.path << ", streamed";
    }
  }
}

// An empty blob, and blobs larger than a packet (and than the reader's
// buffer) in packets of any size: the answer is whole, split at the largest
// packet.
TEST(GitFilter, EmptyAndLargeBlobs) {
  std::string big;
  std::string big_folded;
  for (int i = 0; i < 20000; ++i) {
    big += "        x = " + std::to_string(i) + ";   \n";
    big_folded += "\tx = " + std::to_string(i) + ";\n";
  }
  ASSERT_GT(big.size(), 4 * kMaxPacket);
  std::string request = kHandshake + command("clean", "e.c", "") + command("clean", "big.c", big) +
                        command("clean", "big.c", big, 1000) + command("smudge", "e.c", "");
  EXPECT_EQ(serve(request, mode(blanktidy::Mode::fold)).answer,
            answers({success(""), success(big_folded), success(big_folded), success("")}));
}

// Above the spill size the answer goes to a temporary file in $TMPDIR, else
// in /tmp: it comes back whole, and where the temporary file cannot be
// written (past the file size limit here) that blob gets status=error (and
// nothing of its content) while the next one is answered.
TEST(GitFilter, SpillsLargeAnswers) {
  std::string big(300000, 'y');
  big += "  \n";
  std::string request =
      kHandshake + command("clean", "big.txt", big) + command("clean", "small.txt", "s \n");
  std::vector<std::string> whole =
      answers({success(big.substr(0, big.size() - 3) + "\n"), success("s\n")});
  EXPECT_EQ(serve(request, {}, 1000).answer, whole);

  const char* tmpdir = getenv("TMPDIR");
  std::string saved = tmpdir ? tmpdir : "";
  setenv("TMPDIR", "/nonexistent-blanktidy-dir", 1);
  Session missing = serve(request, {}, 1000);
  tmpdir ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_EQ(missing.answer, whole);
  EXPECT_EQ(missing.err, "");

  // TABs expanded: the answer is eight times the request, which fits below
  // the limit.
  std::string tabs = std::string(40000, '\t') + "y\n";
  std::string expand_request =
      kHandshake + command("clean", "big.c", tabs) + command("clean", "small.txt", "s \n");
  Session s;
  {
    testing_support::FileSizeLimit limit(100000);
    s = serve(expand_request, mode(blanktidy::Mode::expand), 1000);
  }
  EXPECT_EQ(s.answer, answers({{"status=error\n", "<0000>"}, success("s\n")}));
  EXPECT_EQ(s.err, "blanktidy: big.c: temporary file: File too large\n");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(serve(request, {}).answer, whole);
}

// A blob of 64 MiB of alternating blanks and TABs between two letters, in
// a request written to a file packet by packet: the process's peak memory
// grows by much less than the blob (the run is held in a bounded copy, the
// answer spilled), and the answer is whole.
TEST(GitFilter, LongRunInBoundedMemory) {
  constexpr std::size_t kPairs = std::size_t{32} << 20;
  std::string path = testing_support::temp_file(kHandshake + pkt("command=clean\n") +
                                                pkt("pathname=notes.md\n") + kFlush + pkt("a"));
  {
    std::ofstream request(path, std::ios::binary | std::ios::app);
    std::string pairs;
    for (std::size_t i = 0; i < kMaxPacketData / 2; ++i) pairs += " \t";
    for (std::size_t sent = 0; sent < kPairs; sent += pairs.size() / 2) {
      request << pkt(pairs.substr(0, 2 * std::min(pairs.size() / 2, kPairs - sent)));
    }
    request << pkt("b\n") << kFlush;
  }
  int in = open(path.c_str(), O_RDONLY);
  std::string out_path = testing_support::temp_file("");
  int out = open(out_path.c_str(), O_WRONLY);
  struct rusage before, after;
  getrusage(RUSAGE_SELF, &before);
  int status = blanktidy::git_filter({}, in, out);
  getrusage(RUSAGE_SELF, &after);
  close(in);
  close(out);
  std::remove(path.c_str());
  EXPECT_EQ(status, 0);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 << 10) << "KiB";  // the blob is 64 MiB
  InputFile answer_file(read_file(out_path));
  std::remove(out_path.c_str());
  PacketReader answer(answer_file.fd);
  std::string content;
  std::size_t size = 0;
  for (int flushes = 0; flushes < 4;) {
    PacketReader::Kind k = answer.next();
    ASSERT_NE(k, PacketReader::Kind::end_of_input);
    if (k == PacketReader::Kind::flush) ++flushes;
    if (k != PacketReader::Kind::data || flushes != 3) continue;
    size += answer.data().size();
    if (content.size() < 8) content += answer.data().substr(0, 4);
  }
  EXPECT_EQ(size, 2 * kPairs + 3);
  EXPECT_EQ(content.substr(0, 3), "a \t");
}

struct BrokenCase {
  const char* name;
  std::string request;
  std::string err;
};

class GitFilterBroken : public ::testing::TestWithParam<BrokenCase> {};

// A broken request ends the process with status 2 and a message, after the
// answers to the blobs before it, and no answer to the blob it is in.
TEST_P(GitFilterBroken, EndsWithStatus2) {
  std::string before = command("clean", "a.c", "a \n");
  Session s = serve(kHandshake + before + GetParam().request, {});
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.err, "blanktidy: git filter: " + GetParam().err + "\n");
  EXPECT_EQ(s.answer, answers({success("a\n")}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GitFilterBroken,
    ::testing::Values(
        BrokenCase{"unknown_command", command("list_available_blobs", "a.c", ""),
                   "unknown command 'list_available_blobs'"},
        BrokenCase{"no_command", pkt("pathname=a.c\n") + kFlush + kFlush, "unknown command ''"},
        BrokenCase{"no_pathname", pkt("command=clean\n") + kFlush + kFlush,
                   "command without a pathname"},
        BrokenCase{"empty_list", kFlush, "expected a command"},
        BrokenCase{"end_inside_list", pkt("command=clean\n"), "input ends inside the command"},
        BrokenCase{"end_inside_blob",
                   pkt("command=clean\n") + pkt("pathname=b.c\n") + kFlush + pkt("b  \n"),
                   "input ends inside a blob"},
        BrokenCase{"delimiter_in_blob",
                   pkt("command=clean\n") + pkt("pathname=b.c\n") + kFlush + "0001" + kFlush,
                   "unexpected delimiter packet in a blob"},
        BrokenCase{"malformed_in_blob",
                   pkt("command=clean\n") + pkt("pathname=b.c\n") + kFlush + "zzzz",
                   "malformed packet length 'zzzz'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GitFilter, Handshake) {
  blanktidy::Options o;
  Session ok = serve(pkt("git-filter-client\n") + pkt("version=3\n") + pkt("version=2\n") + kFlush +
                         pkt("capability=smudge\n") + kFlush,
                     o);
  EXPECT_EQ(ok.answer, (std::vector<std::string>{"git-filter-server\n", "version=2\n", "<0000>",
                                                 "capability=smudge\n", "<0000>", "<end>"}));
  EXPECT_EQ(ok.status, 0);
  Session other = serve(pkt("git-filter-server\n") + pkt("version=2\n") + kFlush, o);
  EXPECT_EQ(other.err,
            "blanktidy: git filter: expected 'git-filter-client', not 'git-filter-server'\n");
  EXPECT_EQ(other.answer, (std::vector<std::string>{"<end>"}));
  Session old = serve(pkt("git-filter-client\n") + pkt("version=1\n") + kFlush, o);
  EXPECT_EQ(old.err, "blanktidy: git filter: git offers no protocol version 2\n");
  EXPECT_EQ(old.status, 2);
  EXPECT_EQ(serve("", o).err, "blanktidy: git filter: input ends inside the welcome\n");
}

}  // namespace
