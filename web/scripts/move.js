// Moves files or folders of the front end with `git mv` and rewrites every relative import that
// names a moved file, in the front end and in the repository's other TypeScript (benches, the
// simulator's interop tests), so that a move is one commit git sees as renames.
//
//   node web/scripts/move.js OLD NEW [OLD NEW ...]     paths relative to web/src
//   node web/scripts/move.js --dry-run OLD NEW ...      print what would change, touch nothing
//
// A file moved onto an existing folder keeps its name inside it (like `mv`). Specifiers keep their
// style: a folder import stays a folder import, an extensionless import stays extensionless.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const srcDir = path.join(webDir, "src");
const repoDir = path.resolve(webDir, "..");

const CODE = /\.(ts|tsx|js|jsx|mjs|cjs)$/;
const SKIP_DIRS = new Set(["node_modules", "dist", "build", ".git", "third_party"]);
const RESOLVE_SUFFIXES = ["", ".ts", ".tsx", ".d.ts", ".js", ".jsx", ".mjs"];
const INDEX_NAMES = ["index.ts", "index.tsx", "index.js"];

function walk(dir, out = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (SKIP_DIRS.has(entry.name)) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full, out);
    else out.push(full);
  }
  return out;
}

// Every string in `text` that names a module: import/export specifiers, import() and require()
// calls, `typeof import("...")` types, vi.mock-style calls, `new URL("...", import.meta.url)`, and
// CSS `@import`. Returns [{ start, end, spec }] with positions of the text between the quotes.
export function moduleStrings(file, text) {
  if (file.endsWith(".css")) {
    const found = [];
    for (const m of text.matchAll(/@import\s+(["'])([^"']+)\1/g)) {
      const start = m.index + m[0].indexOf(m[1]) + 1;
      found.push({ start, end: start + m[2].length, spec: m[2] });
    }
    return found;
  }
  const kind = file.endsWith("x") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, false, kind);
  const found = [];
  const add = (node) => {
    if (node && ts.isStringLiteralLike(node)) {
      found.push({ start: node.getStart(source) + 1, end: node.getEnd() - 1, spec: node.text });
    }
  };
  const visit = (node) => {
    if (ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) add(node.moduleSpecifier);
    else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument))
      add(node.argument.literal);
    else if (ts.isCallExpression(node)) {
      const callee = node.expression;
      const name = ts.isPropertyAccessExpression(callee)
        ? `${callee.expression.getText(source)}.${callee.name.text}`
        : callee.getText(source);
      if (/^(import|require|vi\.(mock|doMock|unmock|doUnmock|importActual|importMock))$/.test(name))
        add(node.arguments[0]);
    } else if (ts.isNewExpression(node) && node.expression.getText(source) === "URL") {
      const base = node.arguments?.[1];
      if (base && base.getText(source) === "import.meta.url") add(node.arguments[0]);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

// The file (or folder) a relative specifier names from `fromFile`, or null when it names nothing
// on disk. The query of `./x.svg?url` is kept apart.
function resolveSpec(fromFile, spec) {
  const [bare, query = ""] = spec.split(/(?=\?)/);
  const base = path.resolve(path.dirname(fromFile), bare);
  for (const suffix of RESOLVE_SUFFIXES) {
    const candidate = base + suffix;
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile())
      return { target: candidate, suffix, query, folder: false };
  }
  for (const index of INDEX_NAMES) {
    const candidate = path.join(base, index);
    if (fs.existsSync(candidate)) return { target: candidate, suffix: "", query, folder: true };
  }
  if (fs.existsSync(base) && fs.statSync(base).isDirectory())
    return { target: base, suffix: "", query, folder: false };
  return null;
}

function relativeSpec(fromFile, toPath) {
  let rel = path.relative(path.dirname(fromFile), toPath).split(path.sep).join("/");
  if (!rel.startsWith(".")) rel = `./${rel}`;
  return rel;
}

function parseMoves(args) {
  if (args.length === 0 || args.length % 2 !== 0) {
    throw new Error("usage: move.js [--dry-run] OLD NEW [OLD NEW ...] (paths relative to web/src)");
  }
  const moves = [];
  for (let i = 0; i < args.length; i += 2) {
    const from = path.resolve(srcDir, args[i]);
    let to = path.resolve(srcDir, args[i + 1]);
    if (!fs.existsSync(from)) throw new Error(`nothing at ${args[i]}`);
    if (fs.existsSync(to) && fs.statSync(to).isDirectory()) to = path.join(to, path.basename(from));
    if (fs.existsSync(to)) throw new Error(`${path.relative(srcDir, to)} exists already`);
    moves.push({ from, to });
  }
  return moves;
}

// Where a path of the old tree lives after the moves.
function mapper(moves) {
  return (p) => {
    for (const { from, to } of moves) {
      if (p === from) return to;
      if (p.startsWith(from + path.sep)) return to + p.slice(from.length);
    }
    return p;
  };
}

function main() {
  const args = process.argv.slice(2);
  const dryRun = args[0] === "--dry-run";
  const moves = parseMoves(dryRun ? args.slice(1) : args);
  const newPath = mapper(moves);

  const files = walk(repoDir).filter((f) => CODE.test(f) || f.endsWith(".css"));
  const rewrites = new Map(); // new path -> text
  for (const file of files) {
    const text = fs.readFileSync(file, "utf8");
    const fileAfter = newPath(file);
    let out = "";
    let last = 0;
    for (const { start, end, spec } of moduleStrings(file, text)) {
      if (!spec.startsWith(".")) continue;
      const hit = resolveSpec(file, spec);
      if (!hit) continue;
      const targetAfter = newPath(hit.target);
      if (targetAfter === hit.target && fileAfter === file) continue;
      let dest = hit.folder ? path.dirname(targetAfter) : targetAfter;
      if (!hit.folder && hit.suffix) dest = dest.slice(0, -hit.suffix.length);
      const next = relativeSpec(fileAfter, dest) + hit.query;
      if (next === spec) continue;
      out += text.slice(last, start) + next;
      last = end;
    }
    if (last > 0) rewrites.set(fileAfter, out + text.slice(last));
  }

  for (const { from, to } of moves) {
    console.log(`move ${path.relative(srcDir, from)} -> ${path.relative(srcDir, to)}`);
    if (dryRun) continue;
    fs.mkdirSync(path.dirname(to), { recursive: true });
    execFileSync("git", ["mv", from, to], { cwd: repoDir });
  }
  for (const [file, text] of rewrites) {
    console.log(`rewrite ${path.relative(repoDir, file)}`);
    if (!dryRun) fs.writeFileSync(file, text);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
