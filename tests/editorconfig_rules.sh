#!/bin/sh
# .editorconfig through blanktidy, shown by what it does to files.
# - A generated tree (nested .editorconfig files, root = true at the top and
#   in the middle, globs with {a,b}, **, [...]): every file holds text that
#   shows each property, and after blanktidy it is what Debian's editorconfig
#   command says the file's properties make of it (the line rules modelled
#   here in perl, the indentation folded and expanded by GNU unexpand
#   --first-only and expand --initial);
#   --check names exactly the files that change, and a second run finds
#   nothing.
# - Each property's effect, the command line winning, --no-editorconfig and
#   standard input by --assume-filename, as a table.
# Usage: editorconfig_rules.sh BLANKTIDY
set -u
blanktidy=$1
for tool in editorconfig perl expand unexpand; do
  command -v $tool >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
. "$(dirname "$0")/checks.sh"
case $blanktidy in /*) ;; *) blanktidy=$PWD/$blanktidy ;; esac
export LC_ALL=C

root=$dir/tree
mkdir -p "$root/lib/sub/deep" "$root/other/p" "$root/doc"
cat > "$root/.editorconfig" <<'END'
root = true

[*]
end_of_line = lf
insert_final_newline = true

[*.{c,h}]
indent_style = tab
indent_size = 4

[lib/**.c]
indent_style = space
tab_width = 2

[doc/*.[tc]xt]
trim_trailing_whitespace = false
END
cat > "$root/lib/.editorconfig" <<'END'
[*.h]
end_of_line = crlf

[{x,y}*.c]
insert_final_newline = false
indent_size = tab
tab_width = 8
END
cat > "$root/lib/sub/.editorconfig" <<'END'
root = true
[*.c]
indent_style = tab
[[ab]*]
end_of_line = cr
trim_trailing_whitespace = false
END
cat > "$root/lib/sub/deep/.editorconfig" <<'END'
; unknown properties and values have no effect
[**]
charset = utf-8
max_line_length = 80
end_of_line = native
[*.txt]
end_of_line = crlf
insert_final_newline = true
[b*]
indent_style = unset
END
cat > "$root/other/p/.editorconfig" <<'END'
[*.{patch,tsv}]
trim_trailing_whitespace = true
[{a,x1}.c]
indent_style = space
indent_size = 2
END

# Trailing blanks, a CR LF and LF line ends, indentation by TAB and by
# blanks, runs of blanks and TABs inside lines (which indent_style leaves
# alone), and no line end at the end.
text='x=a; \r\n\tb=1;\t/* b */\n        c  =        2;\n   d;\ne; \nlast'
files=
for d in '' lib/ lib/sub/ lib/sub/deep/ other/ other/p/ doc/; do
  for name in a.c b.c x1.c y.h notes.txt c.patch d.tsv plain; do
    printf "$text" > "$root/$d$name"
    files="$files $d$name"
  done
done

# The model: perl TRIM FINAL EOL on the text (the indentation done before).
model='
  my ($trim, $final, $eol) = @ARGV[0..2];
  local $/;
  my $t = <STDIN>;
  if ($trim) { $t =~ s/[ \t]+(\r?\n)/$1/g; $t =~ s/[ \t]+\z//; }
  if ($eol eq "lf") { $t =~ s/\r+\n/\n/g; } elsif ($eol eq "crlf") { $t =~ s/(?<!\r)\n/\r\n/g; }
  if ($final eq "true" && length($t) && $t !~ /\n\z/) {
    $t .= $eol eq "lf" ? "\n" : $eol eq "crlf" ? "\r\n" : $t =~ /(\r?\n)/ ? $1 : "\n";
  }
  print $t;'
mkdir "$dir/want"
changed=
for f in $files; do
  props=$(editorconfig "$root/$f")
  value() { printf '%s\n' "$props" | sed -n "s/^$1=//p"; }
  trim=$(value trim_trailing_whitespace) style=$(value indent_style)
  width=$(value tab_width)
  case $width in '' | *[!0-9]*) width=$(value indent_size) ;; esac
  case $width in '' | *[!0-9]*) width=8 ;; esac
  case $trim in
    true) trim=1 ;;
    false) trim=0 ;;
    *) case $f in *.patch | *.tsv) trim=0 ;; *) trim=1 ;; esac ;;
  esac
  indent=cat
  case $f:$style in
    *.[ch]:tab) indent="unexpand --first-only -t $width" ;;
    *.[ch]:space) indent="expand --initial -t $width" ;;
  esac
  mkdir -p "$dir/want/$(dirname "$f")"
  $indent < "$root/$f" | perl -e "$model" "$trim" "$(value insert_final_newline)" \
    "$(value end_of_line)" > "$dir/want/$f"
  cmp -s "$dir/want/$f" "$root/$f" || changed="$changed$f
"
done
# The tree must show every property somewhere.
check "the model changes some files and not others" \
  [ -n "$changed" -a "$(printf '%s' "$changed" | wc -l)" -lt 56 ]

cd "$root" || exit 1
"$blanktidy" --check $files > "$dir/check.out"
check "tree: --check exits 1" [ $? -eq 1 ]
printf '%s' "$changed" | cmp -s - "$dir/check.out"
check "tree: --check names the files the properties change" [ $? -eq 0 ] ||
  diff "$dir/check.out" - <<END
$changed
END
"$blanktidy" $files
check "tree: the run exits 1" [ $? -eq 1 ]
for f in $files; do
  cmp -s "$dir/want/$f" "$f" || { echo "  $f: $(editorconfig "$root/$f" | tr '\n' ' ')"; bad=1; }
done
check "tree: every file as its properties make it" [ -z "${bad-}" ]
"$blanktidy" --check $files > /dev/null
check "tree: a second run finds nothing" [ $? -eq 0 ]

# One property (or a few) for every file below a directory: LABEL
# PROPERTIES NAME ARGS INPUT WANT. NAME is in sub/, tidied in place; a NAME
# of -FILE goes on standard input with --assume-filename=sub/FILE. INPUT
# and WANT are printf formats.
n=0
row() {
  n=$((n + 1))
  d=$dir/case$n
  mkdir -p "$d/sub"
  printf 'root = true\n[*]\n%b\n' "$2" > "$d/.editorconfig"
  printf "$6" > "$d/want"
  case $3 in
    -*)
      printf "$5" | (cd "$d" && "$blanktidy" $4 --assume-filename="sub/${3#-}" -) > "$d/got"
      ;;
    *)
      printf "$5" > "$d/sub/$3"
      (cd "$d" && "$blanktidy" $4 "sub/$3")
      cp "$d/sub/$3" "$d/got"
      ;;
  esac
  check "$1" cmp -s "$d/want" "$d/got"
}
row "trim false: blanks at line ends stay" 'trim_trailing_whitespace = false' a.txt '' \
  'a \nb\t\n' 'a \nb\t\n'
row "trim true: as without .editorconfig" 'trim_trailing_whitespace = true' a.txt '' \
  'a \nb\t' 'a\nb'
row "unset, charset, max_line_length, unknown: no effect" \
  'trim_trailing_whitespace = unset\ncharset = latin1\nmax_line_length = 2\nx_y = z' a.txt '' \
  'a \nlong line' 'a\nlong line'
row "a patch is not trimmed by default" 'charset = utf-8' c.patch '' ' a \n-b \n' ' a \n-b \n'
row "nor a .diff" 'charset = utf-8' c.diff '' ' a \n' ' a \n'
row "nor a .tsv" 'charset = utf-8' d.tsv '' 'a\tb\t\n' 'a\tb\t\n'
row "trim true: a patch trimmed" 'trim_trailing_whitespace = true' c.patch '' ' a \n' ' a\n'
row "trim true: a .tsv trimmed" 'trim_trailing_whitespace = true' d.TSV '' 'a\t\n' 'a\n'
row "insert_final_newline true: one added" 'insert_final_newline = true' a.txt '' \
  'a \nb' 'a\nb\n'
row "insert_final_newline true: of the file's kind" 'insert_final_newline = true' a.txt '' \
  'a\r\nb' 'a\r\nb\r\n'
row "insert_final_newline true: an empty file stays empty" 'insert_final_newline = true' a.txt \
  '' '' ''
row "insert_final_newline false: the end as it is" 'insert_final_newline = false' a.txt '' \
  'a\n\n\nb' 'a\n\n\nb'
row "insert_final_newline false: a line end kept" 'insert_final_newline = false' a.txt '' \
  'a\n\n' 'a\n\n'
row "end_of_line lf" 'end_of_line = lf' a.txt '' 'a\r\nb\nc\r' 'a\nb\nc\r'
row "end_of_line crlf" 'end_of_line = crlf' a.txt '' 'a\nb\r\nc\rd\n' 'a\r\nb\r\nc\rd\r\n'
row "end_of_line crlf with a final line end added" \
  'end_of_line = crlf\ninsert_final_newline = true' a.txt '' 'a\nb' 'a\r\nb\r\n'
row "end_of_line cr: left as they are" 'end_of_line = cr' a.txt '' 'a\rb\r\nc\n' 'a\rb\r\nc\n'
row "a tab_width past 256 is not followed" 'indent_style = space\ntab_width = 4611686018427387903' \
  a.c '' '\tx\n' '\tx\n'
row "indent_style tab: C folded, tab_width 4" 'indent_style = tab\ntab_width = 4' a.c '' \
  '        x="    ";\n' '\t\tx="    ";\n'
row "indent_style tab: indent_size gives the width" 'indent_style = tab\nindent_size = 2' a.h \
  '' '      x;\n' '\t\t\tx;\n'
row "indent_style tab: indent_size = tab takes tab_width" \
  'indent_style = tab\nindent_size = tab\ntab_width = 4' a.cpp '' '        x;\n' '\t\tx;\n'
row "indent_style tab: width 8 by default" 'indent_style = tab' a.c '' '        x;\n' '\tx;\n'
row "indent_style space: C expanded, literal kept" 'indent_style = space\nindent_size = 2' a.c \
  '' '\tx = "\t";\n' '  x = "\t";\n'
row "indent_style: other files keep their indentation" 'indent_style = space' a.txt '' \
  '\tx;\n' '\tx;\n'
row "indent_style: Markdown keeps its indentation" 'indent_style = tab' a.md '' \
  '        x\n' '        x\n'
row "indent_style tab: the indentation alone" 'indent_style = tab' a.c '' \
  '        x       = 1;\t/*        */\n' '\tx       = 1;\t/*        */\n'
row "indent_style space: a TAB inside a line stays" 'indent_style = space\nindent_size = 4' a.c \
  '' '\tx\t= 1; /*\n\t*\t*/\n' '    x\t= 1; /*\n    *\t*/\n'
row "--fold folds whole lines over indent_style" 'indent_style = tab\ntab_width = 4' a.c \
  '--fold=4' '    x   y;\n' '\tx\ty;\n'
row "--fold --indent-only wins over indent_style" 'indent_style = space' a.c \
  '--fold=4 --indent-only' '    x   y;\n' '\tx   y;\n'
row "--fold wins over indent_style" 'indent_style = space\ntab_width = 2' a.c '--fold=4' \
  '\tx;\n    y;\n' '\tx;\n\ty;\n'
row "--expand wins over indent_style" 'indent_style = tab' a.c '--expand=4' \
  '\tx;\n' '    x;\n'
row "--line-ends wins over end_of_line" 'end_of_line = lf' a.txt '--line-ends=crlf' \
  'a\r\nb\n' 'a\r\nb\r\n'
row "--final-newline wins over insert_final_newline" 'insert_final_newline = false' a.txt \
  '--final-newline' 'a\n\n' 'a\n'
row "--no-editorconfig: none read" 'trim_trailing_whitespace = false\nindent_style = tab' a.c \
  '--no-editorconfig' '        x; \n' '        x;\n'
row "standard input by --assume-filename" 'indent_style = tab\ntab_width = 4' -a.c '' \
  '        x; \n' '\t\tx;\n'
row "standard input by --assume-filename, trim false" 'trim_trailing_whitespace = false' \
  -notes '' 'a \n' 'a \n'
row "standard input with --no-editorconfig" 'indent_style = tab' -a.c '--no-editorconfig' \
  '        x;\n' '        x;\n'
mkdir -p "$dir/in/sub"
printf 'root = true\n[*]\nindent_style = tab\ntrim_trailing_whitespace = false\n' \
  > "$dir/in/.editorconfig"
printf '        x; \n' | (cd "$dir/in" && "$blanktidy" -) > "$dir/in/got"
check "standard input without a name: no .editorconfig" \
  [ "$(cat "$dir/in/got")" = "        x;" ]
exit $fail
