import { describe, expect, it } from "vitest";
import { joinImageURL } from "./image_url";
import { tokenForURL } from "./token_scope";

describe("joinImageURL", () => {
  it.each([
    ["http://chat.test/v1/", "https://cdn.other/x.png", "https://cdn.other/x.png"],
    ["http://chat.test/v1/", "/api/v1/file/a.png", "http://chat.test/v1/file/a.png"],
    ["http://chat.test/v1/", "file/a.png", "http://chat.test/v1/file/a.png"],
    ["http://chat.test/v1", "file/a.png", "http://chat.test/v1/file/a.png"],
    ["http://chat.test/v1/", "/API/V1/file/a.png", "http://chat.test/v1/file/a.png"],
    ["http://chat.test/base/", "/v1/file/a.png", "http://chat.test/base/v1/file/a.png"],
    ["http://chat.test/v1/", "/apix/a.png", "http://chat.test/v1/apix/a.png"],
    ["/api/v1/", "/api/v1/file//a.png", "/api/v1/file/a.png"],
    ["/api/v1/api/v1/", "x.png", "/api/v1/x.png"],
    ["http://chat.test/v1/", "", "http://chat.test/v1/"],
    ["http://chat.test/v1/", undefined, "http://chat.test/v1/"],
  ])("%s + %s", (base, path, url) => {
    expect(joinImageURL(base, path)).toBe(url);
  });
});

describe("tokenForURL", () => {
  const base = () => "http://127.0.0.1:8090/v1/";
  it.each([
    ["http://127.0.0.1:8090/v1/users/u/avatar", "tok"],
    ["http://127.0.0.1:8091/v1/users/u/avatar", null],
    ["https://127.0.0.1:8090/x", null],
    ["http://127.0.0.1:8090.evil.test/x", null],
    ["http://evil.test/?http://127.0.0.1:8090/", null],
    ["not a url", null],
  ])("%s -> %s", (url, token) => {
    expect(tokenForURL(url, "tok", base)).toBe(token);
  });

  it("no token gives none", () => {
    expect(tokenForURL("http://127.0.0.1:8090/x", "", base)).toBeNull();
  });
});
