// Absolute addresses of the chat service's file paths. A path that already names an http(s)
// address is answered unchanged; whether a download of it may carry the sign-in token is decided
// where it is fetched (see token_scope.ts).

const API_PREFIX = /^\/api(?=\/)/i;
const V1_PREFIX = /^\/v1(?=\/)/i;
const V1_BASE = /\/v1\/?$/i;
const SCHEME = /^[A-Za-z]+:\/\//;

/** The address of `path` under the REST base `base`. */
export function joinImageURL(base: string, path: string | undefined | null): string {
  const raw = path ?? "";
  if (raw.length > 4 && raw.substring(0, 4) === "http") return raw;
  let p = raw;
  if (p !== "" && !p.startsWith("/")) p = "/" + p;
  p = p.replace(API_PREFIX, "");
  if (V1_BASE.test(base)) p = p.replace(V1_PREFIX, "");

  let joined: string;
  if (base.endsWith("/") && p.startsWith("/")) joined = base + p.substring(1);
  else if (!base.endsWith("/") && !p.startsWith("/")) joined = base + "/" + p;
  else joined = base + p;

  if (!SCHEME.test(joined)) {
    joined = joined.replace(/\/{2,}/g, "/");
    while (joined.includes("/api/v1/api/v1/")) {
      joined = joined.replace("/api/v1/api/v1/", "/api/v1/");
    }
  }
  return joined;
}
