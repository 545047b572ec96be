// Markdown read line by line as CommonMark reads it, for the Tidier: what
// becomes of the blanks and TABs at the end of each line.
//
// They are kept where they are content: in fenced and indented code blocks,
// in HTML blocks that show their white space (<pre>, <textarea>, <script>,
// <style> and the like), and inside what a paragraph copies as it is (a
// code span, an inline HTML tag or comment, a link's title) when its line
// goes on in the next one. Two blanks are kept where they make a hard line
// break: at the end of a line of a paragraph (or of a setext heading's
// text) that the next line continues. Everywhere else they go: at the end
// of a paragraph, before a blank line, in ATX headings, thematic breaks,
// fences and blank lines, in YAML front matter (a first line `---` up to a
// line `---` or `...`; a block scalar keeps the rest), and at the end of the
// file. A trim that would leave a backslash last in a line that goes on
// (a hard break of its own) keeps them all.
//
// Whether a line end is a hard break depends on the next line: the reader
// then answers `waits`, and tells once that line's start is read (at most
// kPrefix bytes of it, or its end) whether the line ends that wait are kept;
// those of front matter wait for its end. Where it cannot be sure (a line
// whose kind shows only past kPrefix bytes, containers nested deeper than
// kDepth, a CR that ends no line and is followed by text) it keeps the blanks from there to the end
// of the file: a blank kept where it breaks nothing is a missed trim, one
// removed where it is content changes the text. Its memory is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class MarkdownReader final : public LineReader {
 public:
  // The bytes of a line read before its kind is settled.
  static constexpr std::size_t kPrefix = 1024;
  // Block quotes and list items inside each other.
  static constexpr std::size_t kDepth = 64;
  MarkdownReader();

  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;
  void give_up() override;

 private:
  enum class Leaf : std::uint8_t { none, paragraph, fenced, indented, html };
  enum class Kind : std::uint8_t {
    blank,    // nothing but blanks and TABs
    text,     // of a paragraph (or a setext heading's text)
    content,  // of a code block, or of an HTML block that shows white space
    html,     // of another HTML block
    other,    // an ATX heading, a setext underline, a thematic break, a fence
    front,    // of front matter
  };
  struct Container {
    bool quote;           // a block quote, else a list item
    bool has_child;       // a list item holds a block
    std::uint32_t width;  // a list item's content column, from its container's
  };
  // The inline reading of a paragraph, as far as it copies bytes as they are.
  struct Inline {
    enum Html : std::uint8_t {
      kNone,
      kLess,  // after <, </, <!, <!-, <![ and some of CDATA[
      kLessSlash,
      kLessBang,
      kLessBangDash,
      kCdataStart,
      kTag,  // an open or closing tag
      kComment,
      kInstruction,
      kDeclaration,
      kCdata,
    };
    std::uint64_t ticks = 0;  // the backticks of a code span that may be open (0: none)
    std::uint64_t run = 0;    // backticks in a row just before
    std::uint64_t link = 0;   // a link's destination and title open: the parentheses
    Html html = kNone;
    std::uint8_t html_step = 0;  // of its start or end read
    char quote = 0;              // a quoted value or title open
    bool escaped = false;        // after an odd number of backslashes
    bool after_bracket = false;  // after ]
    bool definition = false;     // after ]: in a paragraph that may start with definitions
    bool unsure = false;         // a backtick in a tag or link: kept to the paragraph's end
    bool verbatim() const;
  };

  void add_prefix(const unsigned char* p, std::size_t n);
  void analyse(bool whole);
  bool blocks(bool whole, std::size_t& from);
  void close_from(std::size_t depth);
  void add_block();
  void content(const unsigned char* p, std::size_t n);
  void inline_byte(unsigned char c);
  void end_run();
  void html_byte(unsigned char c);
  Verdict own_end() const;
  void next_line();
  void settle(bool kept);
  void lose();

  // The block structure.
  std::array<Container, kDepth> stack_;
  std::size_t depth_ = 0;
  Leaf leaf_ = Leaf::none;
  char fence_char_ = 0;
  std::uint32_t fence_length_ = 0;
  std::uint32_t fence_indent_ = 0;
  std::uint8_t html_type_ = 0;
  std::uint32_t html_shows_ = 0;  // <pre> and the like open in the HTML block
  bool html_ended_ = false;       // it ends on this line
  bool html_after_end_ = false;   // and more than blanks and TABs follow its end
  std::array<char, 12> window_;   // the HTML block's last bytes on this line, in lower case
  std::size_t window_n_ = 0;
  Inline inl_;
  bool maybe_definitions_ = false;  // the paragraph starts with [
  // Front matter: 0 none (or over), 1 in it, 2 in it after a block scalar.
  std::uint8_t front_ = 0;
  bool first_line_ = true;
  bool lost_ = false;  // not sure of anything from here on: all is kept
  std::uint64_t line_number_ = 1;

  // The line.
  std::array<unsigned char, kPrefix> line_;
  std::size_t line_n_ = 0;
  bool analysed_ = false;  // its kind is known
  Kind kind_ = Kind::blank;
  bool continues_ = false;          // it goes on with the paragraph before
  bool cr_ = false;                 // the last byte was a CR
  std::uint64_t trail_ = 0;         // blanks and TABs at its end
  std::uint64_t trail_blanks_ = 0;  // blanks at its end
  bool trail_tab_ = false;          // a TAB among those
  unsigned char last_ = 0;          // its last byte but those
  bool has_text_ = false;           // it has a byte but those

  // Line ends that wait.
  bool waiting_ = false;
  bool waiting_front_ = false;  // on the end of front matter
};

}  // namespace blanktidy
