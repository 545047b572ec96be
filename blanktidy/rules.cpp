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

// git's kinds of whitespace error that blanktidy's rules touch.
enum : unsigned {
  kBlankAtEol = 1,
  kBlankAtEof = 2,
  kSpaceBeforeTab = 4,
  kIndentWithNonTab = 8,
  kTabInIndent = 16,
  kCrAtEol = 32,
};

// The kinds that a whitespace attribute, set or with a value, calls errors,
// as git reads it: set, all but tab-in-indent and cr-at-eol; a value, git's
// default rules (trailing-space, space-before-tab) with the names of the
// comma-separated list added, or taken away after '-'. A name may be cut
// short: it is the first of git's names, in git's order, that begins so.
unsigned whitespace_kinds(const AttributeValue& value) {
  if (value.state == AttributeValue::State::set) {
    return kBlankAtEol | kBlankAtEof | kSpaceBeforeTab | kIndentWithNonTab;
  }
  static constexpr std::pair<std::string_view, unsigned> kNames[] = {
      {"trailing-space", kBlankAtEol | kBlankAtEof},
      {"space-before-tab", kSpaceBeforeTab},
      {"indent-with-non-tab", kIndentWithNonTab},
      {"cr-at-eol", kCrAtEol},
      {"blank-at-eol", kBlankAtEol},
      {"blank-at-eof", kBlankAtEof},
      {"tab-in-indent", kTabInIndent},
  };
  unsigned kinds = kBlankAtEol | kBlankAtEof | kSpaceBeforeTab;
  std::string_view list = value.value;
  for (;;) {
    while (!list.empty() && std::string_view(", \t\n\r").find(list[0]) != std::string_view::npos) {
      list.remove_prefix(1);
    }
    std::string_view word = list.substr(0, list.find(','));
    list.remove_prefix(word.size());
    bool negated = word.starts_with('-');
    if (negated) word.remove_prefix(1);
    if (word.empty()) return kinds;
    for (const auto& [name, bits] : kNames) {
      if (!name.starts_with(word)) continue;
      kinds = negated ? kinds & ~bits : kinds | bits;
      break;
    }
  }
}

}  // namespace

RuleBook::RuleBook(const Options& options) : options_(options) {
  if (!options.no_editorconfig) editorconfig_ = std::make_unique<EditorConfig>();
  if (!options.no_gitattributes) attributes_ = std::make_unique<GitAttributes>();
}

RuleBook::~RuleBook() = default;

FileRules RuleBook::for_name(std::string_view path, bool configs) const {
  std::string_view name = base_name(path);
  Rules rules;
  rules.language = language_for(name);
  rules.stops = options_.stops;
  rules.mode = refolds(rules.language, options_.mode, rules.stops) ? options_.mode : Mode::trim;
  rules.indent_only = options_.indent_only;
  rules.strip_bit7 = options_.strip_bit7;
  rules.trim = !has_suffix(name, {"patch", "diff", "tsv"});
  if (options_.final_newline) rules.final_newline = FinalNewline::exact;
  rules.line_ends = options_.line_ends;
  if (!configs) return {rules, {}};

  Attributes attributes;
  if (attributes_) attributes = attributes_->lookup(path);
  if (attributes.is_set("binary")) return {std::nullopt, "binary in .gitattributes, left alone"};
  if (attributes.is_unset("text")) return {std::nullopt, "-text in .gitattributes, left alone"};
  const AttributeValue* whitespace = attributes.find("whitespace");
  if (whitespace && whitespace->state == AttributeValue::State::unset) {
    return {std::nullopt, "-whitespace in .gitattributes, left alone"};
  }
  // Without a whitespace attribute nothing is narrowed.
  std::optional<unsigned> kinds;
  if (whitespace && whitespace->state != AttributeValue::State::unspecified) {
    kinds = whitespace_kinds(*whitespace);
  }
  auto named = [&kinds](unsigned kind) { return kinds && (*kinds & kind) != 0; };
  auto left_out = [&kinds](unsigned kind) { return kinds && (*kinds & kind) == 0; };
  std::optional<LineEnds> weak_line_ends;  // from .editorconfig or text: a CR may stay
  std::optional<LineEnds> eol;
  if (const AttributeValue* v = attributes.find("eol");
      v && v->state == AttributeValue::State::value) {
    if (v->value == "lf") eol = LineEnds::lf;
    if (v->value == "crlf") eol = LineEnds::crlf;
  }

  if (editorconfig_) {
    EditorConfigProperties p = editorconfig_->lookup(path);
    if (p.trim_trailing_whitespace) rules.trim = *p.trim_trailing_whitespace;
    if (p.insert_final_newline && !options_.final_newline) {
      rules.final_newline = *p.insert_final_newline ? FinalNewline::add : FinalNewline::keep;
    }
    // A file of CR line ends is left as it is: a lone CR is no line end here.
    if (p.end_of_line == LineEnd::lf) weak_line_ends = LineEnds::lf;
    if (p.end_of_line == LineEnd::crlf) weak_line_ends = LineEnds::crlf;
    // A repository's file is not trusted to make an expanded file huge: a
    // width past kMaxEditorConfigWidth is no rule for the indentation.
    bool width_ok = !p.tab_width || *p.tab_width <= kMaxEditorConfigWidth;
    bool style_ok =
        p.indent_style == IndentStyle::tab ? !named(kTabInIndent) : !named(kIndentWithNonTab);
    Mode style = p.indent_style == IndentStyle::tab ? Mode::fold : Mode::expand;
    Stops stops{p.tab_width.value_or(8), {}};
    if (p.indent_style && options_.mode == Mode::trim && width_ok && style_ok &&
        refolds(rules.language, style, stops)) {
      rules.mode = style;
      rules.stops = stops;
      rules.indent_only = true;  // EditorConfig's indent_style speaks of indentation
    }
  }
  const AttributeValue* text = attributes.find("text");
  if (!weak_line_ends && text &&
      (text->state == AttributeValue::State::set ||
       (text->state == AttributeValue::State::value && text->value == "auto"))) {
    weak_line_ends = LineEnds::lf;
  }
  if (weak_line_ends == LineEnds::lf && named(kCrAtEol)) weak_line_ends.reset();
  if (options_.line_ends == LineEnds::keep) {
    if (eol) {
      rules.line_ends = *eol;
    } else if (weak_line_ends) {
      rules.line_ends = *weak_line_ends;
    }
  }
  if (left_out(kBlankAtEol)) rules.trim = false;
  if (left_out(kBlankAtEof) && rules.final_newline == FinalNewline::exact) {
    rules.final_newline = FinalNewline::add;
  }
  return {rules, {}};
}

FileRules RuleBook::for_file(std::string_view path) const {
  return for_name(path, true);
}

FileRules RuleBook::for_standard_input() const {
  if (!options_.assume_filename.empty()) return for_name(options_.assume_filename, true);
  FileRules rules = for_name("", false);
  rules.rules->language = Language::c_or_cpp;
  rules.rules->mode = options_.mode;
  return rules;
}

std::optional<Rules> RuleBook::for_blob(bool clean, std::string_view pathname) const {
  FileRules decided = for_name(pathname, true);
  if (clean || !decided.rules) return std::move(decided.rules);
  Rules& rules = *decided.rules;
  if (options_.mode == Mode::trim || rules.mode == Mode::trim) return std::nullopt;
  rules.mode = rules.mode == Mode::fold ? Mode::expand : Mode::fold;
  rules.strip_bit7 = false;
  rules.final_newline = FinalNewline::keep;  // the checkout keeps what clean made
  rules.line_ends = LineEnds::keep;
  return rules;
}

bool plain_trim(const Rules& rules) {
  return rules.mode == Mode::trim && !rules.strip_bit7 &&
         (!lexed(rules.language) || rules.final_newline == FinalNewline::keep);
}

}  // namespace blanktidy
