// The plain browser build has no program around it: it talks to one mock, created on first
// use, whose window label comes from the page address (`?label=main`, default `login`).

import { MockNative } from "./mock";

let fallback: MockNative | undefined;

export function browserFallback(): MockNative {
  if (!fallback) {
    const label =
      typeof location === "undefined"
        ? "login"
        : (new URLSearchParams(location.search).get("label") ?? "login");
    fallback = new MockNative(label);
  }
  return fallback;
}
