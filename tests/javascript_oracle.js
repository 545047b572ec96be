// blanktidy on JavaScript and TypeScript against the TypeScript compiler's
// parser: every file of DIRs (.js .mjs .cjs .jsx .ts .mts .cts .tsx) with a
// line ending in blanks or TABs that the parser reads without an error is
// tidied in a copy, and its literals before and after must be the same:
// strings (JSX attribute values too), template literals' parts as written,
// regular expressions, and where there is JSX text the JavaScript that the
// compiler makes of the file (JSX text as React gets it). The same view
// under a plain trim of every line end is counted, to show what blanktidy
// keeps; a blank left at a line end outside a string or template is a
// missed trim, counted and not a failure.
//   node javascript_oracle.js BLANKTIDY DIR...
// With JAVASCRIPT_ORACLE_PLANT=1 every file is taken with two blanks planted
// at each of its line ends (where it still parses), so that each line end
// of the corpus is tried. JAVASCRIPT_ORACLE_LIMIT (default 3000) caps the
// files tidied: beyond it an even sample of them is taken.
'use strict';
const ts = require('typescript');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');

const [blanktidy, ...dirs] = process.argv.slice(2);
const limit = Number(process.env.JAVASCRIPT_ORACLE_LIMIT || 3000);
const plant = process.env.JAVASCRIPT_ORACLE_PLANT === '1';
const maxSize = 2 << 20;
const kinds = {
  '.js': ts.ScriptKind.JS, '.mjs': ts.ScriptKind.JS, '.cjs': ts.ScriptKind.JS,
  '.jsx': ts.ScriptKind.JSX, '.ts': ts.ScriptKind.TS, '.mts': ts.ScriptKind.TS,
  '.cts': ts.ScriptKind.TS, '.tsx': ts.ScriptKind.TSX,
};
// Blanks and TABs at a line end, with CRs among them, as blanktidy trims them.
const lineEndBlanks = /[ \t][ \t\r]*(?=\n|$)/g;

function* walk(dir) {
  let entries;
  try {
    entries = fs.readdirSync(dir, { withFileTypes: true });
  } catch {
    return;
  }
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const e of entries) {
    const p = path.join(dir, e.name);
    if (e.isDirectory() && e.name !== '.git') yield* walk(p);
    else if (e.isFile() && kinds[path.extname(e.name)] !== undefined) yield p;
  }
}

function parse(file, text) {
  const sf = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true,
                                 kinds[path.extname(file)]);
  return sf.parseDiagnostics.length === 0 ? sf : null;
}

const literalKinds = new Set([
  ts.SyntaxKind.StringLiteral, ts.SyntaxKind.NoSubstitutionTemplateLiteral,
  ts.SyntaxKind.TemplateHead, ts.SyntaxKind.TemplateMiddle, ts.SyntaxKind.TemplateTail,
  ts.SyntaxKind.RegularExpressionLiteral,
]);

// The literals in order, where the line ends may be kept (strings and
// templates), and whether there is JSX text.
function view(sf) {
  const found = [];
  let jsxText = false;
  const stack = [sf];
  while (stack.length) {
    const node = stack.pop();
    if (literalKinds.has(node.kind)) {
      found.push([node.getStart(sf), node.end, ts.SyntaxKind[node.kind], node.getText(sf)]);
    } else if (node.kind === ts.SyntaxKind.JsxText) {
      jsxText = true;
    }
    ts.forEachChild(node, (child) => { stack.push(child); });
  }
  found.sort((a, b) => a[0] - b[0]);
  return {
    literals: found.map(([, , kind, text]) => kind + ' ' + text),
    ranges: found.filter(([, , kind]) => kind !== 'RegularExpressionLiteral'),
    jsxText,
  };
}

function emitted(file, text) {
  return ts.transpileModule(text, {
    fileName: path.basename(file),
    compilerOptions: { jsx: ts.JsxEmit.React, target: ts.ScriptTarget.ESNext,
                       module: ts.ModuleKind.ESNext, removeComments: true },
  }).outputText;
}

// Whether the two texts' programs hold the same literals.
function same(file, before, beforeView, after) {
  const sf = parse(file, after);
  if (!sf) return false;
  const afterView = view(sf);
  if (afterView.literals.length !== beforeView.literals.length ||
      afterView.literals.some((l, i) => l !== beforeView.literals[i])) {
    return false;
  }
  return !beforeView.jsxText || emitted(file, before) === emitted(file, after);
}

function plainTrim(text) {
  return text.replace(lineEndBlanks, (run) => run.replace(/[ \t]/g, ''));
}

// Line-end blank runs outside the strings and templates of view v.
function missed(text, v) {
  const out = [];
  for (const m of text.matchAll(lineEndBlanks)) {
    const at = m.index;
    let lo = 0, hi = v.ranges.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (v.ranges[mid][0] <= at) lo = mid + 1; else hi = mid;
    }
    const r = v.ranges[lo - 1];
    if (!r || at >= r[1]) out.push(text.slice(0, at).split('\n').length);
  }
  return out;
}

let candidates = [];
for (const dir of dirs) {
  for (const file of walk(dir)) {
    let st;
    try { st = fs.statSync(file); } catch { continue; }
    if (st.size > maxSize) continue;
    const text = fs.readFileSync(file, 'latin1');
    lineEndBlanks.lastIndex = 0;
    if (plant || lineEndBlanks.test(text)) candidates.push(file);
  }
}
const found = candidates.length;
if (candidates.length > limit) {
  const step = candidates.length / limit;
  candidates = Array.from({ length: limit }, (_, i) => candidates[Math.floor(i * step)]);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'javascript-oracle-'));
const work = [];
let unparsable = 0;
for (const file of candidates) {
  // The compiler reads UTF-8; blanktidy reads bytes, so the bytes are what is
  // copied and compared.
  let bytes = fs.readFileSync(file);
  if (plant) bytes = Buffer.from(bytes.toString('latin1').replace(/\r?\n/g, '  $&'), 'latin1');
  const text = bytes.toString('utf8');
  const sf = parse(file, text);
  if (!sf) { ++unparsable; continue; }
  const copy = path.join(tmp, String(work.length), path.basename(file));
  fs.mkdirSync(path.dirname(copy));
  fs.writeFileSync(copy, bytes);
  work.push({ file, copy, text, view: view(sf) });
}

let failed = 0;
try {
  const run = spawnSync(blanktidy, ['--quiet', '--no-editorconfig', tmp], { stdio: 'inherit' });
  if (run.status !== 0 && run.status !== 1) {
    console.error(`javascript_oracle: blanktidy exited ${run.status}`);
    failed = 1;
  }
  const check = spawnSync(blanktidy, ['--check', '--quiet', '--no-editorconfig', tmp],
                          { encoding: 'utf8' });
  if (check.status !== 0) {
    console.error(`javascript_oracle: --check after the tidy exited ${check.status}:\n` +
                  check.stdout.split('\n').slice(0, 10).join('\n'));
    failed = 1;
  }
  let trimChanged = 0, tidied = 0, changed = 0, missedRuns = 0, missedFiles = 0;
  const missedAt = [];
  for (const w of work) {
    if (!same(w.file, w.text, w.view, plainTrim(w.text))) ++trimChanged;
    const after = fs.readFileSync(w.copy, 'utf8');
    if (after !== w.text) ++tidied;
    if (!same(w.file, w.text, w.view, after)) {
      console.error(`javascript_oracle: ${w.file}: a literal changed`);
      ++changed;
      continue;
    }
    const lines = missed(after, view(parse(w.file, after)));
    if (lines.length) {
      missedRuns += lines.length;
      ++missedFiles;
      if (missedAt.length < 20) missedAt.push(`${w.file}:${lines[0]}`);
    }
  }
  if (missedAt.length) console.error('javascript_oracle: missed trims, first ones:\n  ' + missedAt.join('\n  '));
  console.log(`javascript_oracle: ${found} files ${plant ? 'with blanks planted at every line end' : 'with blanks at a line end'}, ${work.length} read ` +
              `(${candidates.length - work.length} that the compiler does not parse left out): ` +
              `a plain trim changes the literals of ${trimChanged}, blanktidy changed ${tidied} ` +
              `files and the literals of ${changed}; ${missedRuns} line ends kept outside ` +
              `a string or template in ${missedFiles} files`);
  if (changed) failed = 1;
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
process.exit(failed);
