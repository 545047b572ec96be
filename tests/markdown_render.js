// blanktidy on Markdown against a CommonMark renderer (commonmark.js, the
// reference implementation): the HTML of a text and of its tidied text must
// be the same.
//
// node markdown_render.js BLANKTIDY CASES.json [FILE|DIR]...
//
// Each case of CASES.json, and each Markdown file (*.md, *.markdown) named or
// found below a DIR, is tidied as it is and with blanks and TABs planted at
// its line ends (two blanks on every line, one blank, a TAB, three blanks, a
// mix); for each the tidied text must render to the HTML of the text, and
// tidying it again must change nothing. Front matter (a first line `---` up
// to a line `---` or `...`) is no Markdown: the renderer gets what follows
// it, and the front matter must load to the same YAML. White space that HTML
// shows nowhere (blanks and TABs before a line end or a <br /> outside
// <pre>, <textarea>, <script> and <style>: a TAB a paragraph keeps before a
// soft break, blanks at the end of an HTML block's line) is left out of the
// comparison, and counted. Also counted: lines that keep blanks at their end
// after the tidy where removing them changes no HTML (missed trims). Exits 1
// on a difference, naming the file, the variant and the first lines where
// the HTML parts.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");
const commonmark = require("commonmark");
const yaml = require("js-yaml");

const [blanktidy, casesFile, ...roots] = process.argv.slice(2);
const quick = process.env.MARKDOWN_RENDER_QUICK === "1";  // no count of the blanks kept
const parser = new commonmark.Parser();
const renderer = new commonmark.HtmlRenderer();
const render = (text) => renderer.render(parser.parse(text));

function tidy(text) {
  const r = spawnSync(blanktidy, ["--no-editorconfig", "--assume-filename=x.md"], {
    input: Buffer.from(text, "latin1"),
    maxBuffer: 1 << 28,
  });
  if (r.status !== 0 && r.status !== 1) throw new Error(`blanktidy failed (${r.status}, ${r.signal}) on ${JSON.stringify(text)}: ${r.stderr}`);
  return r.stdout.toString("latin1");
}

// The front matter and the Markdown after it.
function split(text) {
  const m = /^---[ \t]*\r?\n/.exec(text);
  if (m) {
    const close = /^(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/gm;
    close.lastIndex = m[0].length;
    const c = close.exec(text);
    if (c) return { front: text.slice(m[0].length, c.index), body: text.slice(c.index + c[0].length) };
  }
  return { front: null, body: text };
}

function yamlOf(front) {
  try {
    return JSON.stringify(yaml.load(Buffer.from(front, "latin1").toString("utf8")));
  } catch (e) {
    return "error: " + e.message.split("\n")[0];
  }
}

// HTML without the white space it shows nowhere.
function visible(html) {
  return html
    .split(/(<(pre|textarea|script|style)\b[\s\S]*?<\/\2>)/i)
    .map((part, i) => (i % 3 === 0 ? part.replace(/[ \t]+(?=\n|<br \/>)/g, "") : i % 3 === 1 ? part : ""))
    .join("");
}

function html(text) {
  const { front, body } = split(text);
  // As a browser reads the file (UTF-8), so that a byte sequence stays one character.
  return { front: front === null ? null : yamlOf(front), html: render(Buffer.from(body, "latin1").toString("utf8")) };
}

const variants = {
  "as it is": (line) => line,
  "two blanks": (line) => line + "  ",
  "one blank": (line) => line + " ",
  "a TAB": (line) => line + "\t",
  "three blanks": (line) => line + "   ",
  "a mix": (line, i) => line + ["", "  ", " \t", "\t  ", "    ", " "][i % 6],
};

function plant(text, add) {
  const lines = text.split("\n");
  return lines.map((line, i) => (i === lines.length - 1 && line === "" ? line : add(line, i))).join("\n");
}

function firstDifference(a, b) {
  const x = a.split("\n");
  const y = b.split("\n");
  for (let i = 0; i < Math.max(x.length, y.length); ++i) {
    if (x[i] !== y[i]) return `line ${i + 1} of the HTML:\n  before: ${JSON.stringify(x[i])}\n  after:  ${JSON.stringify(y[i])}`;
  }
  return "";
}

const counts = { texts: 0, changed: 0, invisible: 0, kept: 0, missed: 0, missedTexts: 0, faults: 0 };
const missedExamples = [];
const missedFiles = [];  // as they are

function check(name, original) {
  for (const [variant, add] of Object.entries(variants)) {
    const text = variant === "as it is" ? original : plant(original, add);
    if (variant !== "as it is" && text === original) continue;
    const tidied = tidy(text);
    ++counts.texts;
    if (tidied === text) continue;
    ++counts.changed;
    const before = html(text);
    const after = html(tidied);
    let fault = "";
    if (before.front !== after.front) fault = `the front matter differs: ${before.front} / ${after.front}`;
    else if (visible(before.html) !== visible(after.html)) fault = firstDifference(visible(before.html), visible(after.html));
    else if (tidy(tidied) !== tidied) fault = "a second tidy changes it";
    if (fault !== "") {
      ++counts.faults;
      console.log(`FAIL ${name} (${variant}): ${fault}`);
      continue;
    }
    if (before.html !== after.html) ++counts.invisible;
    // Line ends that keep blanks or TABs: does removing them change the HTML?
    if (quick) continue;
    const lines = tidied.split("\n");
    let missed = 0;
    let tried = 0;
    for (let i = 0; i < lines.length && tried < 20; ++i) {
      const bare = lines[i].replace(/[ \t]+(\r?)$/, "$1");
      if (bare === lines[i]) continue;
      ++counts.kept;
      ++tried;
      const trial = lines.slice();
      trial[i] = bare;
      const t = html(trial.join("\n"));
      if (t.front === after.front && visible(t.html) === visible(after.html)) {
        ++missed;
        if (missedExamples.length < 40 && !name.startsWith("case ")) missedExamples.push(`${name} (${variant}) line ${i + 1}: ${JSON.stringify(lines[i])}`);
      }
    }
    counts.missed += missed;
    if (missed !== 0) ++counts.missedTexts;
    if (missed !== 0 && variant === "as it is") missedFiles.push(name);
  }
}

const cases = JSON.parse(fs.readFileSync(casesFile, "utf8"));
cases.forEach((text, i) => check(`case ${i + 1}`, text));
function walk(p) {
  const st = fs.lstatSync(p);
  if (st.isDirectory()) {
    for (const e of fs.readdirSync(p).sort()) if (e !== ".git" && e !== "node_modules") walk(path.join(p, e));
  } else if (st.isFile() && /\.(md|markdown)$/i.test(p) && st.size < 4 << 20) {
    check(p, fs.readFileSync(p).toString("latin1"));
  }
}
for (const root of roots) walk(root);

console.log(
  `${counts.texts} texts, ${counts.changed} changed by the tidy, ${counts.faults} with other HTML; ` +
    `${counts.invisible} differ only in white space HTML shows nowhere; ` +
    `${counts.kept} line ends kept blanks (of at most 20 a text), ${counts.missed} of them (in ${counts.missedTexts} texts) where removing them changes no HTML`,
);
for (const e of missedExamples) console.log("  kept: " + e);
if (missedFiles.length !== 0) console.log(`files as they are that keep such blanks: ${missedFiles.length}: ${missedFiles.join(" ")}`);
process.exit(counts.faults === 0 ? 0 : 1);
