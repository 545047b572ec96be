// Go files before and after blanktidy under go/scanner, for go_oracle.sh.
//
//	go_oracle BEFORE_DIR AFTER_DIR < NAMES
//
// For each name (a line of standard input, a path under both directories)
// the tokens but comments, each with its line and text, must be alike
// before and after (a string, a rune, where a line ends); it names each
// file where they are not. It counts the line ends left with blanks and
// TABs: those inside a literal (a raw string) and the others, the missed
// trims, which it names too. Exits 1 if any file changed.
package main

import (
	"bufio"
	"bytes"
	"fmt"
	"go/scanner"
	"go/token"
	"os"
	"path/filepath"
)

type tok struct {
	line int
	tok  token.Token
	lit  string
}

// The tokens but comments, and the spans of the string and rune literals
// in the source.
func scan(src []byte) ([]tok, [][2]int) {
	fset := token.NewFileSet()
	file := fset.AddFile("", fset.Base(), len(src))
	var s scanner.Scanner
	s.Init(file, src, func(token.Position, string) {}, scanner.ScanComments)
	var toks []tok
	var spans [][2]int
	for {
		pos, t, lit := s.Scan()
		if t == token.EOF {
			break
		}
		if t == token.COMMENT {
			continue
		}
		off := file.Offset(pos)
		if t == token.STRING || t == token.CHAR {
			end := off + len(lit)
			if t == token.STRING && len(lit) > 0 && lit[0] == '`' {
				// The scanner drops a raw string's CRs: find its end.
				end = len(src)
				if i := bytes.IndexByte(src[off+1:], '`'); i >= 0 {
					end = off + 1 + i + 1
				}
			}
			spans = append(spans, [2]int{off, end})
		}
		toks = append(toks, tok{file.Line(pos), t, lit})
	}
	return toks, spans
}

func main() {
	before, after := os.Args[1], os.Args[2]
	changed, files, kept, missed := 0, 0, 0, 0
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		name := in.Text()
		a, err := os.ReadFile(filepath.Join(before, name))
		if err != nil {
			panic(err)
		}
		b, err := os.ReadFile(filepath.Join(after, name))
		if err != nil {
			panic(err)
		}
		files++
		ta, _ := scan(a)
		tb, spans := scan(b)
		same := len(ta) == len(tb)
		for i := 0; same && i < len(ta); i++ {
			same = ta[i] == tb[i]
		}
		if !same {
			changed++
			fmt.Printf("%s: its tokens changed\n", name)
		}
		// Each line end left with blanks or TABs before it (and a CR).
		line := 1
		for i, c := range b {
			if c != '\n' {
				continue
			}
			j := i
			for j > 0 && b[j-1] == '\r' {
				j--
			}
			if j > 0 && (b[j-1] == ' ' || b[j-1] == '\t') {
				inside := false
				for _, s := range spans {
					inside = inside || (s[0] < j-1 && j-1 < s[1])
				}
				if inside {
					kept++
				} else {
					missed++
					fmt.Printf("%s:%d: blanks kept outside a literal\n", name, line)
				}
			}
			line++
		}
	}
	fmt.Printf("go_oracle: %d files, %d changed their tokens; line ends left with blanks: %d in literals, %d elsewhere (missed trims)\n",
		files, changed, kept, missed)
	if changed != 0 {
		os.Exit(1)
	}
}
