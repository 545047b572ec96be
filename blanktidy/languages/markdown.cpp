#include "blanktidy/languages/markdown.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace blanktidy {

namespace {

bool space_or_tab(int c) {
  return c == ' ' || c == '\t';
}
bool letter(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool digit(int c) {
  return c >= '0' && c <= '9';
}
// White space as JavaScript's \s reads it, in ASCII.
bool js_space(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A line from a place on, in the columns that CommonMark counts (a TAB to
// the next multiple of 4). A TAB partly taken stays at pos with col inside it.
struct Cursor {
  const unsigned char* s;
  std::size_t n;
  std::size_t pos = 0;
  std::uint32_t col = 0;
  // After find(): the next byte other than blank and TAB, its column and the
  // columns before it; blank when there is none (in the bytes read).
  std::size_t next = 0;
  std::uint32_t next_col = 0;
  std::uint32_t indent = 0;
  bool blank = false;

  int at(std::size_t i) const { return i < n ? s[i] : -1; }
  void find() {
    std::size_t i = pos;
    std::uint32_t c = col;
    for (; i < n && space_or_tab(s[i]); ++i) c = s[i] == ' ' ? c + 1 : c + 4 - c % 4;
    next = i;
    next_col = c;
    indent = c - col;
    blank = i == n;
  }
  void to_next() {
    pos = next;
    col = next_col;
  }
  // count bytes on, or columns (a TAB may be taken in part).
  void advance(std::uint32_t count, bool columns) {
    while (count > 0 && pos < n) {
      if (s[pos] != '\t') {
        ++pos;
        ++col;
        --count;
        continue;
      }
      std::uint32_t to_tab = 4 - col % 4;
      if (!columns) {
        col += to_tab;
        ++pos;
        --count;
      } else if (to_tab > count) {
        col += count;
        count = 0;
      } else {
        col += to_tab;
        ++pos;
        count -= to_tab;
      }
    }
  }
};

// What is left of s from i on is nothing but blanks and TABs.
bool only_blanks_from(const unsigned char* s, std::size_t n, std::size_t i) {
  for (; i < n; ++i) {
    if (!space_or_tab(s[i])) return false;
  }
  return true;
}

// `---` or `...` and blanks or TABs: where front matter ends.
bool front_matter_fence(const unsigned char* s, std::size_t n, bool dots) {
  if (n < 3) return false;
  if (!(std::memcmp(s, "---", 3) == 0 || (dots && std::memcmp(s, "...", 3) == 0))) return false;
  return only_blanks_from(s, n, 3);
}

// The lower-case letters and digits of a tag's name from s[i], at most 15.
std::string_view tag_name(const unsigned char* s, std::size_t n, std::size_t i, char (&buf)[16]) {
  std::size_t k = 0;
  for (; i < n && k < sizeof buf && (letter(s[i]) || digit(s[i])); ++i) {
    buf[k++] = static_cast<char>(letter(s[i]) ? (s[i] | 0x20) : s[i]);
  }
  return {buf, k};
}

constexpr std::string_view kBlockTags[] = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "search",   "section",  "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

// A whole line from s[0] (a <) that is one open or closing tag and white
// space.
bool lone_tag(const unsigned char* s, std::size_t n) {
  std::size_t i = 1;
  bool closing = i < n && s[i] == '/';
  if (closing) ++i;
  if (i >= n || !letter(s[i])) return false;
  while (i < n && (letter(s[i]) || digit(s[i]) || s[i] == '-')) ++i;
  auto spaces = [&](std::size_t j) {
    while (j < n && js_space(s[j])) ++j;
    return j;
  };
  if (!closing) {
    for (;;) {
      std::size_t j = spaces(i);
      if (j == i || j >= n || !(letter(s[j]) || s[j] == '_' || s[j] == ':')) break;
      while (j < n && (letter(s[j]) || digit(s[j]) || std::strchr("_.:-", s[j]) != nullptr)) ++j;
      i = j;
      std::size_t k = spaces(j);
      if (k >= n || s[k] != '=') continue;
      k = spaces(k + 1);
      if (k < n && (s[k] == '"' || s[k] == '\'')) {
        const void* end = std::memchr(s + k + 1, s[k], n - k - 1);
        if (end == nullptr) return false;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - s) + 1;
        continue;
      }
      std::size_t v = k;
      while (v < n && s[v] > ' ' && std::strchr("\"'=<>`", s[v]) == nullptr) ++v;
      if (v == k) return false;
      i = v;
    }
  }
  i = spaces(i);
  if (!closing && i < n && s[i] == '/') ++i;
  if (i >= n || s[i] != '>') return false;
  return spaces(i + 1) == n;
}

// The kind of HTML block that s[0] (a <) begins: 1 to 7, 0 for none, -1
// when the bytes read do not tell.
int html_block_start(const unsigned char* s, std::size_t n, bool whole, bool may_be_7) {
  auto ends_name = [&](std::size_t i, bool slash) {
    if (i >= n) return whole ? 1 : -1;
    if (js_space(s[i]) || s[i] == '>') return 1;
    if (slash && s[i] == '/') return i + 1 < n ? (s[i + 1] == '>' ? 1 : 0) : (whole ? 0 : -1);
    return 0;
  };
  char buf[16];
  std::string_view name = tag_name(s, n, 1, buf);
  for (std::string_view t : {"script", "pre", "textarea", "style"}) {
    if (name == t) {
      int e = ends_name(1 + t.size(), false);
      if (e != 0) return e < 0 ? -1 : 1;
    }
  }
  std::string_view rest(reinterpret_cast<const char*>(s), n);
  if (rest.starts_with("<!--")) return 2;
  if (rest.starts_with("<?")) return 3;
  if (n > 2 && s[1] == '!' && letter(s[2])) return 4;
  if (rest.starts_with("<![CDATA[")) return 5;
  std::size_t from = n > 1 && s[1] == '/' ? 2 : 1;
  name = tag_name(s, n, from, buf);
  if (!name.empty() &&
      std::find(std::begin(kBlockTags), std::end(kBlockTags), name) != std::end(kBlockTags)) {
    int e = ends_name(from + name.size(), true);
    if (e != 0) return e < 0 ? -1 : 6;
  }
  if (!may_be_7) return 0;
  if (!whole) return -1;
  return lone_tag(s, n) ? 7 : 0;
}

// A YAML line that begins a block scalar: `|` or `>` after a blank (or at
// the start), with its indicators, then at most a comment.
bool yaml_block_scalar(const unsigned char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if ((s[i] != '|' && s[i] != '>') || (i != 0 && !space_or_tab(s[i - 1]))) continue;
    std::size_t j = i + 1;
    while (j < n && (digit(s[j]) || s[j] == '-' || s[j] == '+')) ++j;
    std::size_t k = j;
    while (k < n && space_or_tab(s[k])) ++k;
    if (k == n || (k != j && s[k] == '#')) return true;
  }
  return false;
}

// The words after which an HTML block shows its white space (a prefix of
// the element's name is enough), and the ends of HTML blocks 1 to 5.
constexpr std::string_view kShowing[] = {"<pre",   "<textarea", "<script",
                                         "<style", "<listing",  "<xmp"};
constexpr std::string_view kClosing[] = {"</pre",   "</textarea", "</script",
                                         "</style", "</listing",  "</xmp"};
// The HTML block shows its white space to its end.
constexpr std::uint32_t kShowsAlways = ~std::uint32_t{0};
constexpr std::string_view kType1Ends[] = {"</script>", "</pre>", "</textarea>", "</style>"};

}  // namespace

MarkdownReader::MarkdownReader() = default;

bool MarkdownReader::Inline::verbatim() const {
  return ticks != 0 || html >= kTag || link != 0 || quote != 0 || unsure;
}

void MarkdownReader::lose() {
  if (!lost_) lost_at(line_number_);
  lost_ = true;
  settle(true);
}

void MarkdownReader::settle(bool kept) {
  if (!waiting_) return;
  waiting_ = waiting_front_ = false;
  settled_as(kept);
}

void MarkdownReader::give_up() {
  settle(true);
  if (front_ != 0) lose();
}

void MarkdownReader::add_prefix(const unsigned char* p, std::size_t n) {
  std::size_t k = std::min(n, kPrefix - line_n_);
  std::memcpy(line_.data() + line_n_, p, k);
  line_n_ += k;
  if (k == n) return;
  analyse(false);
  if (!lost_) content(p + k, n - k);
}

void MarkdownReader::text(const unsigned char* p, std::size_t n) {
  if (n == 0) return;
  if (cr_) lose();
  if (lost_) return;
  trail_ = trail_blanks_ = 0;
  trail_tab_ = false;
  last_ = p[n - 1];
  has_text_ = true;
  if (analysed_) {
    content(p, n);
  } else {
    add_prefix(p, n);
  }
}

void MarkdownReader::blanks(std::uint64_t n) {
  if (cr_ && has_text_) lose();
  if (lost_ || n == 0) return;
  trail_ += n;
  trail_blanks_ += n;
  static constexpr unsigned char kBlanks[64] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // A row of blanks reads as one blank once the line's kind is known.
  while (!analysed_ && n != 0) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof kBlanks));
    add_prefix(kBlanks, k);
    n -= k;
  }
  if (analysed_ && !lost_ && n != 0) content(kBlanks, 1);
}

void MarkdownReader::tab() {
  if (cr_ && has_text_) lose();
  if (lost_) return;
  ++trail_;
  trail_blanks_ = 0;
  trail_tab_ = true;
  static constexpr unsigned char kTab = '\t';
  if (analysed_) {
    content(&kTab, 1);
  } else {
    add_prefix(&kTab, 1);
  }
}

void MarkdownReader::cr() {
  // CommonMark ends a line at a CR alone too, which the Tidier does not:
  // only CRs before an LF (or at the end) are read, as a line end. A line
  // of nothing but blanks, TABs and CRs is blank lines, which read as one
  // (an item that begins with a blank line already ends at the first);
  // anything else after a CR is not followed.
  cr_ = true;
}

void MarkdownReader::close_from(std::size_t depth) {
  depth_ = depth;
  leaf_ = Leaf::none;
}

void MarkdownReader::add_block() {
  if (depth_ != 0 && !stack_[depth_ - 1].quote) stack_[depth_ - 1].has_child = true;
}

// The line's kind, from its first bytes (all of it when whole): the
// containers it goes on, the blocks it begins; settles the line ends that
// wait on it.
void MarkdownReader::analyse(bool whole) {
  analysed_ = true;
  const unsigned char* s = line_.data();
  std::size_t n = line_n_;
  continues_ = false;
  std::size_t from = n;  // where the line's content starts
  if (front_ != 0) {
    // Front matter is not Markdown: up to its end, every line end waits.
    if (!whole) return lose();
    kind_ = Kind::front;
    if (front_matter_fence(s, n, true)) {
      settle(false);
      front_ = 0;
      close_from(0);
      kind_ = Kind::other;
    }
    return;
  }
  bool opens_front = first_line_ && whole && front_matter_fence(s, n, false);
  if (!blocks(whole, from)) return lose();
  if (opens_front) front_ = 1;
  if (!waiting_front_) settle(continues_);
  if (kind_ == Kind::text || kind_ == Kind::html || kind_ == Kind::content) {
    window_n_ = 0;
    content(s + from, n - from);
  }
}

// CommonMark's block structure for the line; false when the bytes read do
// not tell.
bool MarkdownReader::blocks(bool whole, std::size_t& from) {
  const unsigned char* s = line_.data();
  std::size_t n = line_n_;
  Cursor c{s, n};
  auto find = [&] {
    c.find();
    return !(c.blank && !whole);
  };

  std::size_t matched = 0;
  for (; matched < depth_; ++matched) {
    if (!find()) return false;
    Container& k = stack_[matched];
    if (k.quote) {
      if (c.indent >= 4 || c.at(c.next) != '>') break;
      c.to_next();
      c.advance(1, false);
      if (space_or_tab(c.at(c.pos))) c.advance(1, true);
    } else if (c.blank) {
      if (!k.has_child) break;
      c.to_next();
    } else if (c.indent >= k.width) {
      c.advance(k.width, true);
    } else {
      break;
    }
  }

  bool leaf_matched = false;
  if (matched == depth_) {
    switch (leaf_) {
      case Leaf::fenced: {
        c.find();
        if (c.indent <= 3 && c.at(c.next) == fence_char_) {
          std::size_t e = c.next;
          while (e < n && s[e] == fence_char_) ++e;
          if (e - c.next >= fence_length_ && only_blanks_from(s, n, e)) {
            if (!whole) return false;
            leaf_ = Leaf::none;
            kind_ = Kind::other;
            return true;
          }
        }
        for (std::uint32_t i = fence_indent_; i > 0 && space_or_tab(c.at(c.pos)); --i) {
          c.advance(1, true);
        }
        kind_ = Kind::content;
        return true;
      }
      case Leaf::indented:
        c.find();
        if (c.indent >= 4 || c.blank) {
          if (c.blank && !whole) return false;
          // A blank line holds what lies past the code's indentation.
          kind_ = c.blank && c.indent <= 4 ? Kind::blank : Kind::content;
          return true;
        }
        break;
      case Leaf::html:
        c.find();
        if (c.blank && !whole) return false;
        if (c.blank && html_type_ >= 6) break;
        kind_ = html_type_ == 1 ? Kind::content : Kind::html;
        from = c.pos;
        return true;
      case Leaf::paragraph:
        if (!find()) return false;
        leaf_matched = !c.blank;
        break;
      case Leaf::none:
        break;
    }
  }

  bool all_closed = matched == depth_ && (leaf_ == Leaf::none || leaf_matched);
  bool in_paragraph = leaf_matched;  // the paragraph goes on unless a block begins
  bool tip_paragraph = leaf_ == Leaf::paragraph;
  bool started = false;
  auto start = [&] {
    close_from(matched);
    add_block();
    started = true;
    in_paragraph = tip_paragraph = false;
  };
  auto leaf = [&](Leaf l, Kind k) {
    start();
    leaf_ = l;
    kind_ = k;
    return true;
  };
  for (;;) {
    if (!find()) return false;
    int f = c.at(c.next);
    std::size_t i = c.next;
    if (c.indent < 4) {
      if (f == '>') {
        start();
        if (depth_ == kDepth) return false;
        stack_[depth_++] = Container{true, false, 0};
        matched = depth_;
        c.to_next();
        c.advance(1, false);
        if (space_or_tab(c.at(c.pos))) c.advance(1, true);
        continue;
      }
      if (f == '#') {
        std::size_t e = i;
        while (e < n && s[e] == '#') ++e;
        if (e - i <= 6 && (e == n || space_or_tab(s[e]))) {
          if (e == n && !whole) return false;
          return leaf(Leaf::none, Kind::other);
        }
      }
      if (f == '`' || f == '~') {
        std::size_t e = i;
        while (e < n && s[e] == f) ++e;
        if (e - i >= 3) {
          bool tick_after = f == '`' && std::memchr(s + e, '`', n - e) != nullptr;
          if (!tick_after && f == '`' && !whole) return false;
          if (!tick_after) {
            fence_char_ = static_cast<char>(f);
            fence_length_ = static_cast<std::uint32_t>(e - i);
            fence_indent_ = c.indent;
            return leaf(Leaf::fenced, Kind::other);
          }
        }
      }
      if (f == '<') {
        int type =
            html_block_start(s + i, n - i, whole, !in_paragraph && !(!all_closed && tip_paragraph));
        if (type < 0) return false;
        if (type > 0) {
          leaf(Leaf::html, type == 1 ? Kind::content : Kind::html);
          html_type_ = static_cast<std::uint8_t>(type);
          html_shows_ = 0;
          from = c.pos;
          return true;
        }
      }
      if (in_paragraph && (f == '=' || f == '-')) {
        std::size_t e = i;
        while (e < n && s[e] == f) ++e;
        if (only_blanks_from(s, n, e)) {
          if (!whole) return false;
          if (!maybe_definitions_) return leaf(Leaf::none, Kind::other);
          // The paragraph may be link reference definitions alone, and the
          // line its text: kept as text.
          kind_ = Kind::text;
          from = i;
          return true;
        }
      }
      if (f == '*' || f == '-' || f == '_') {
        std::size_t e = i, marks = 0;
        for (; e < n && (s[e] == f || space_or_tab(s[e])); ++e) marks += s[e] == f;
        if (e == n && marks >= 3) {
          if (!whole) return false;
          return leaf(Leaf::none, Kind::other);
        }
      }
      // A list item.
      std::size_t m = i;
      bool marker = false;
      if (f == '*' || f == '+' || f == '-') {
        m = i + 1;
        marker = true;
      } else if (digit(f)) {
        std::uint32_t value = 0;
        while (m < n && m - i < 9 && digit(s[m])) value = value * 10 + (s[m++] - '0');
        marker = m < n && (s[m] == '.' || s[m] == ')') && (!in_paragraph || value == 1);
        ++m;
      }
      if (marker && (m >= n || space_or_tab(s[m]))) {
        if (m >= n && !whole) return false;
        bool empty = true;
        for (std::size_t j = m; j < n && empty; ++j)
          empty = space_or_tab(s[j]) || (s[j] >= '\v' && s[j] <= '\r');
        if (in_paragraph && empty && !whole) return false;
        if (!(in_paragraph && empty)) {
          std::uint32_t marker_offset = c.indent;
          auto marker_length = static_cast<std::uint32_t>(m - i);
          c.to_next();
          c.advance(marker_length, true);
          std::uint32_t spaces_col = c.col;
          std::size_t spaces_pos = c.pos;
          do {
            c.advance(1, true);
          } while (c.col - spaces_col < 5 && space_or_tab(c.at(c.pos)));
          bool blank_item = c.pos >= n;
          if (blank_item && !whole) return false;
          std::uint32_t spaces = c.col - spaces_col;
          std::uint32_t padding = marker_length + spaces;
          if (spaces >= 5 || spaces < 1 || blank_item) {
            padding = marker_length + 1;
            c.col = spaces_col;
            c.pos = spaces_pos;
            if (space_or_tab(c.at(c.pos))) c.advance(1, true);
          }
          start();
          if (depth_ == kDepth) return false;
          stack_[depth_++] = Container{false, false, marker_offset + padding};
          matched = depth_;
          continue;
        }
      }
    } else if (!tip_paragraph && !c.blank) {
      leaf(Leaf::indented, Kind::content);
      return true;
    }
    break;
  }

  if (!started && !all_closed && !c.blank && tip_paragraph) {  // a lazy continuation line
    continues_ = true;
    kind_ = Kind::text;
    from = c.next;
    return true;
  }
  if (!started) {
    if (matched < depth_) {
      close_from(matched);
    } else if (!leaf_matched) {
      leaf_ = Leaf::none;
    }
  }
  if (leaf_ == Leaf::paragraph) {
    continues_ = true;
    kind_ = Kind::text;
  } else if (!c.blank) {
    add_block();
    leaf_ = Leaf::paragraph;
    inl_ = Inline{};
    maybe_definitions_ = c.at(c.next) == '[';
    kind_ = Kind::text;
  } else {
    kind_ = Kind::blank;
  }
  from = c.next;
  return true;
}

// The bytes of the line from where its content starts.
void MarkdownReader::content(const unsigned char* p, std::size_t n) {
  if (kind_ == Kind::text) {
    // Between the bytes that can change the inline reading, and in a code
    // span up to a backtick, the bytes are skipped.
    static constexpr auto kSpecial = [] {
      std::array<bool, 256> t{};
      for (unsigned char c : std::string_view("`<\\]():\"'")) t[c] = true;
      return t;
    }();
    Inline& s = inl_;
    for (std::size_t i = 0; i < n;) {
      if (s.run == 0 && s.html == Inline::kNone && s.link == 0 && s.quote == 0) {
        std::size_t j = i;
        if (s.ticks != 0) {
          const void* tick = std::memchr(p + i, '`', n - i);
          j = tick == nullptr
                  ? n
                  : static_cast<std::size_t>(static_cast<const unsigned char*>(tick) - p);
        } else {
          while (j < n && !kSpecial[p[j]]) ++j;
        }
        if (j != i) {
          s.escaped = s.after_bracket = false;
          i = j;
          if (i == n) break;
        }
      }
      inline_byte(p[i++]);
    }
  } else if (kind_ == Kind::html || (kind_ == Kind::content && leaf_ == Leaf::html)) {
    for (std::size_t i = 0; i < n; ++i) html_byte(p[i]);
  }
}

// An HTML block's byte: its end (blocks 1 to 5) and the words after which
// its white space shows.
void MarkdownReader::html_byte(unsigned char c) {
  if (window_n_ == window_.size()) {
    std::memmove(window_.data(), window_.data() + 1, window_.size() - 1);
    --window_n_;
  }
  window_[window_n_++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  std::string_view w(window_.data(), window_n_);
  if (html_ended_ && c != ' ' && c != '\t') html_after_end_ = true;
  for (std::string_view word : kShowing) {
    if (w.ends_with(word))
      html_shows_ = html_shows_ == kShowsAlways ? html_shows_ : html_shows_ + 1;
  }
  if (w.ends_with("white-space") || w.ends_with("<plaintext")) html_shows_ = kShowsAlways;
  for (std::string_view word : kClosing) {
    if (w.ends_with(word) && html_shows_ != 0 && html_shows_ != kShowsAlways) --html_shows_;
  }
  if (c != '>') return;
  switch (html_type_) {
    case 1:
      for (std::string_view end : kType1Ends) {
        if (w.ends_with(end)) html_ended_ = true;
      }
      break;
    case 2:
      html_ended_ = html_ended_ || w.ends_with("-->");
      break;
    case 3:
      html_ended_ = html_ended_ || w.ends_with("?>");
      break;
    case 4:
      html_ended_ = true;
      break;
    case 5:
      html_ended_ = html_ended_ || w.ends_with("]]>");
      break;
    default:
      break;
  }
}

void MarkdownReader::end_run() {
  Inline& s = inl_;
  if (s.ticks == 0) {
    if (s.html != 0 || s.link != 0 || s.quote != 0) {
      s.unsure = true;  // in a tag or a link, where it may or may not open a code span
    } else {
      s.ticks = s.run;
    }
  } else if (s.run == s.ticks) {
    s.ticks = 0;
  }
  s.run = 0;
}

// A byte of a paragraph's text: what it may copy as it is (code spans,
// inline HTML, a link's destination and title, a link reference
// definition's title).
void MarkdownReader::inline_byte(unsigned char c) {
  Inline& s = inl_;
  if (s.html != 0 && s.html < Inline::kTag) {  // after <, <!, <!-, </, <![
    Inline::Html next = Inline::kNone;
    switch (s.html) {
      case Inline::kLess:
        next = letter(c)  ? Inline::kTag
               : c == '/' ? Inline::kLessSlash
               : c == '!' ? Inline::kLessBang
               : c == '?' ? Inline::kInstruction
                          : Inline::kNone;
        break;
      case Inline::kLessSlash:
        next = letter(c) ? Inline::kTag : Inline::kNone;
        break;
      case Inline::kLessBang:
        next = c == '-'    ? Inline::kLessBangDash
               : letter(c) ? Inline::kDeclaration
               : c == '['  ? Inline::kCdataStart
                           : Inline::kNone;
        break;
      case Inline::kLessBangDash:
        next = c == '-' ? Inline::kComment : Inline::kNone;
        break;
      case Inline::kCdataStart:
        if (c == static_cast<unsigned char>("CDATA["[s.html_step])) {
          next = ++s.html_step == 6 ? Inline::kCdata : Inline::kCdataStart;
        }
        break;
      default:
        break;
    }
    if (next != s.html) s.html_step = next == Inline::kComment ? 2 : 0;
    s.html = next;
    if (next != Inline::kNone) return;
  }
  if (c == '`') {
    if (s.ticks == 0 && s.run == 0 && s.escaped) {
      s.escaped = s.after_bracket = false;  // a literal backtick
      return;
    }
    ++s.run;
    s.escaped = s.after_bracket = false;
    return;
  }
  if (s.run != 0) end_run();
  if (s.ticks != 0) return;
  if (s.html != 0) {
    switch (s.html) {
      case Inline::kTag:
        if (s.quote != 0) {
          if (c == s.quote) s.quote = 0;
        } else if (c == '"' || c == '\'') {
          s.quote = static_cast<char>(c);
        } else if (c == '>') {
          s.html = Inline::kNone;
        }
        break;
      case Inline::kComment:
      case Inline::kCdata: {
        char mark = s.html == Inline::kComment ? '-' : ']';
        if (c == mark) {
          s.html_step = static_cast<std::uint8_t>(std::min(s.html_step + 1, 2));
        } else {
          if (c == '>' && s.html_step >= 2) s.html = Inline::kNone;
          s.html_step = 0;
        }
        break;
      }
      case Inline::kInstruction:
        if (c == '>' && s.html_step != 0) s.html = Inline::kNone;
        s.html_step = c == '?';
        break;
      default:  // a declaration
        if (c == '>') s.html = Inline::kNone;
        break;
    }
    return;
  }
  bool escaped = s.escaped;
  s.escaped = c == '\\' && !escaped;
  bool bracket = s.after_bracket;
  s.after_bracket = c == ']' && !escaped;
  if (escaped) return;
  if (s.quote != 0) {  // a title
    if (c == static_cast<unsigned char>(s.quote)) s.quote = 0;
    return;
  }
  if (s.link != 0) {  // a link's destination and title
    if (c == '"' || c == '\'') {
      s.quote = static_cast<char>(c);
    } else if (c == '(') {
      ++s.link;
    } else if (c == ')') {
      --s.link;
    }
    return;
  }
  switch (c) {
    case '<':
      s.html = Inline::kLess;
      break;
    case '(':
      if (bracket) {
        s.link = 1;
      } else if (s.definition) {
        s.quote = ')';
      }
      break;
    case ':':
      if (bracket && maybe_definitions_) s.definition = true;
      break;
    case '"':
    case '\'':
      if (s.definition) s.quote = static_cast<char>(c);
      break;
    default:
      break;
  }
}

MarkdownReader::Verdict MarkdownReader::own_end() const {
  auto wait_keep = [&] { return Verdict{End::keep, trail_ <= kMaxWaiting}; };
  if (lost_) return {End::keep, false};
  if (trail_ == 0) return {};
  switch (kind_) {
    case Kind::text:
      // A TAB after a link reference definition (or what may be one) makes
      // it none to commonmark.js, which allows blanks alone there.
      if (inl_.definition && trail_tab_) return {End::keep, false};
      if (inl_.verbatim()) return wait_keep();
      if (trail_blanks_ >= 2) return {End::hard_break, true};
      if (last_ == '\\') return wait_keep();
      return {};
    case Kind::content:
      // After the end of a <pre> (or the like) block nothing shows.
      if (leaf_ == Leaf::html && html_ended_ && !html_after_end_) return {};
      return {End::keep, false};
    case Kind::html:
      return {html_shows_ != 0 ? End::keep : End::trim, false};
    case Kind::front:
      // A line of blanks alone goes (a blank line of Markdown or of YAML).
      if (front_ == 2 || last_ == '\\') return {End::keep, false};
      return has_text_ ? wait_keep() : Verdict{};
    default:
      return {};
  }
}

void MarkdownReader::next_line() {
  ++line_number_;
  line_n_ = 0;
  analysed_ = false;
  kind_ = Kind::blank;
  trail_ = trail_blanks_ = 0;
  trail_tab_ = false;
  last_ = 0;
  has_text_ = false;
  first_line_ = false;
}

MarkdownReader::Verdict MarkdownReader::line_end() {
  cr_ = false;
  if (!lost_ && !analysed_) analyse(true);
  if (!lost_ && kind_ == Kind::text) {
    Inline& s = inl_;
    if (s.run != 0) end_run();
    if (s.html != 0 && s.html < Inline::kTag) s.html = Inline::kNone;
    s.escaped = s.after_bracket = false;
  }
  Verdict v = own_end();
  if (!lost_) {
    if (html_ended_) leaf_ = Leaf::none;
    html_ended_ = html_after_end_ = false;
    if (front_ == 1 && kind_ == Kind::front && yaml_block_scalar(line_.data(), line_n_)) front_ = 2;
  }
  if (v.waits) {
    waiting_ = true;
    waiting_front_ = kind_ == Kind::front;
  }
  next_line();
  return v;
}

MarkdownReader::End MarkdownReader::finish() {
  if (cr_) {  // the last line ends with a CR: nothing follows it
    Verdict v = line_end();
    bool front = waiting_front_;
    settle(front);  // front matter that did not end is kept; a paragraph ended
    return v.waits && !front ? End::trim : v.end;
  }
  bool line = line_n_ != 0 || analysed_ || trail_ != 0;
  if (!lost_ && line && !analysed_) analyse(true);
  // As at a line end, with nothing after it.
  Verdict v = line || lost_ ? own_end() : Verdict{};
  bool front = waiting_front_ || (v.waits && kind_ == Kind::front);
  settle(waiting_front_);  // front matter that did not end is kept; a paragraph ended
  End end = v.waits ? (front ? End::keep : End::trim) : v.end;
  if (end == End::hard_break) end = End::trim;
  next_line();
  return end;
}

}  // namespace blanktidy
