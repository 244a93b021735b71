// The simulated service's default world, read fresh for a suite to add to, and Erin, a user it
// does not hold.

import fs from "node:fs";
import path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);
const defaultFixture = path.join(here, "..", "..", "tools", "chatsim", "fixtures", "default.json");

export function defaultWorld() {
  return JSON.parse(fs.readFileSync(defaultFixture, "utf8"));
}

/** Erin's user record under `name`; she signs in with "token-erin". */
export function erin(name) {
  return { uid: "u_erin", name, short_no: "100005", sex: 0, token: "token-erin" };
}
