// The chat service's REST base: the one the program is configured with (its built-in setting,
// or VARNIK_API_BASE), so that the page and the native HTTP rules agree on one address. The
// plain browser build uses the same built-in default.

import { nativeApiBase } from "../native";

export const DEFAULT_API_BASE = "https://api.varnik.invalid/v1/";

export function restBase(): string {
  return nativeApiBase() ?? DEFAULT_API_BASE;
}
