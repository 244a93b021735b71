// The bytes the login window parses before its sign-in code is drawn: the page's script, style
// sheets and module preloads (the login role's chunks), and the QR encoder's chunk, which the
// sign-in screen loads beside them. Deterministic: run after `npm --prefix web run build`.
//   node bench/startup/login_bytes.mjs [web/dist]

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

const dist = process.argv[2] ?? new URL("../../web/dist", import.meta.url).pathname;
const html = readFileSync(join(dist, "index.html"), "utf8");
const named = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
const encoder = readdirSync(join(dist, "assets"))
  .filter((name) => name.startsWith("qr_path-") && name.endsWith(".js"))
  .map((name) => `assets/${name}`);
const files = [...new Set([...named, ...encoder])];
const total = { js: 0, css: 0 };
for (const file of files) {
  const size = statSync(join(dist, file)).size;
  total[file.endsWith(".css") ? "css" : "js"] += size;
  console.log(`${(size / 1000).toFixed(2).padStart(8)} kB  ${file}`);
}
const kb = (bytes) => `${(bytes / 1000).toFixed(2)} kB`;
console.log(`login window before the code: JS ${kb(total.js)}, CSS ${kb(total.css)}`);
