#include "blanktidy/rules.h"

#include <algorithm>

namespace blanktidy {
namespace {

std::string_view base_name(std::string_view path) {
  return path.substr(path.find_last_of('/') + 1);
}

// Whether the name's suffix is one of these small letters, in any case.
bool has_suffix(std::string_view name, std::initializer_list<std::string_view> suffixes) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  // Setting bit 5 makes a capital letter small, and only a capital letter or
  // the letter itself becomes a given small letter.
  return std::any_of(suffixes.begin(), suffixes.end(), [ext](std::string_view small) {
    return std::equal(ext.begin(), ext.end(), small.begin(), small.end(),
                      [](char a, char b) { return (a | 0x20) == b; });
  });
}

}  // namespace

Language language_for(std::string_view file_name) {
  std::string_view name = base_name(file_name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Language::other;
  std::string_view ext = name.substr(dot + 1);
  if (ext == "c") return Language::c;
  if (ext == "h") return Language::c_or_cpp;
  static constexpr std::string_view cpp[] = {"cc",  "cp",  "cpp", "cxx", "c++", "C",
                                             "CPP", "hh",  "H",   "hp",  "hpp", "HPP",
                                             "hxx", "h++", "inl", "ipp", "tpp", "tcc"};
  for (std::string_view e : cpp) {
    if (ext == e) return Language::cpp;
  }
  if (has_suffix(name, {"md", "markdown"})) return Language::markdown;
  return Language::other;
}

RuleBook::RuleBook(const Options& options) : options_(options) {
  if (!options.no_editorconfig) editorconfig_ = std::make_unique<EditorConfig>();
}

RuleBook::~RuleBook() = default;

Rules RuleBook::for_name(std::string_view path, bool editorconfig) const {
  std::string_view name = base_name(path);
  Rules rules;
  rules.language = language_for(name);
  bool source = lexed(rules.language);
  rules.mode = source ? options_.mode : Mode::trim;
  rules.stops = options_.stops;
  rules.indent_only = options_.indent_only;
  rules.strip_bit7 = options_.strip_bit7;
  rules.trim = !has_suffix(name, {"patch", "diff", "tsv"});
  if (options_.final_newline) rules.final_newline = FinalNewline::exact;
  rules.line_ends = options_.line_ends;
  if (!editorconfig || !editorconfig_) return rules;

  EditorConfigProperties p = editorconfig_->lookup(path);
  if (p.trim_trailing_whitespace) rules.trim = *p.trim_trailing_whitespace;
  if (p.insert_final_newline && !options_.final_newline) {
    rules.final_newline = *p.insert_final_newline ? FinalNewline::add : FinalNewline::keep;
  }
  if (p.end_of_line && options_.line_ends == LineEnds::keep) {
    // A file of CR line ends is left as it is: a lone CR is no line end here.
    if (*p.end_of_line == LineEnd::lf) rules.line_ends = LineEnds::lf;
    if (*p.end_of_line == LineEnd::crlf) rules.line_ends = LineEnds::crlf;
  }
  // A repository's file is not trusted to make an expanded file huge: a
  // width past kMaxEditorConfigWidth is no rule for the indentation.
  bool width_ok = !p.tab_width || *p.tab_width <= kMaxEditorConfigWidth;
  if (p.indent_style && source && options_.mode == Mode::trim && width_ok) {
    rules.mode = *p.indent_style == IndentStyle::tab ? Mode::fold : Mode::expand;
    rules.stops = Stops{p.tab_width.value_or(8), {}};
    rules.indent_only = true;  // EditorConfig's indent_style speaks of indentation
  }
  return rules;
}

Rules RuleBook::for_file(std::string_view path) const {
  return for_name(path, true);
}

Rules RuleBook::for_standard_input() const {
  if (!options_.assume_filename.empty()) return for_name(options_.assume_filename, true);
  Rules rules = for_name("", false);
  rules.language = Language::c_or_cpp;
  rules.mode = options_.mode;
  return rules;
}

std::optional<Rules> RuleBook::for_blob(bool clean, std::string_view pathname) const {
  Rules rules = for_name(pathname, true);
  if (clean) return rules;
  if (options_.mode == Mode::trim || rules.mode == Mode::trim) return std::nullopt;
  rules.mode = rules.mode == Mode::fold ? Mode::expand : Mode::fold;
  rules.strip_bit7 = false;
  rules.final_newline = FinalNewline::keep;  // the checkout keeps what clean made
  rules.line_ends = LineEnds::keep;
  return rules;
}

bool plain_trim(const Rules& rules) {
  return rules.mode == Mode::trim && !rules.strip_bit7 && rules.language != Language::markdown &&
         (!lexed(rules.language) || rules.final_newline == FinalNewline::keep);
}

}  // namespace blanktidy
