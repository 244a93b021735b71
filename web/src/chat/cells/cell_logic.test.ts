import { describe, expect, it } from "vitest";
import { BUBBLE_HIDDEN, cellKindFor, cellKindForType, WITH_TRAIL } from "./cell_kind";
import { mapPageURL, safeLinkHref, stickerFileURL } from "./links/safe_links";
import {
  FLAME_TEXT,
  revokeTip,
  screenshotNotice,
  SIGNAL_TEXT,
  unknownMessageText,
} from "../../data/notice_texts";

describe("cell choice", () => {
  it.each([
    [1, "text"],
    [2, "image"],
    [13, "lottieSticker"],
    [20, "screenshot"],
    [101, "game"],
    [-2, "typing"],
    [1009, "approval"],
    [21000, "approval"],
    [1002, "system"],
    [2000, "system"],
    [0, "unknown"],
    [10, "unknown"],
    [9995, "unknown"],
  ])("type %i → %s", (type, kind) => expect(cellKindForType(type)).toBe(kind));

  it("revoked before burn-after-reading before the type", () => {
    expect(cellKindFor({ revoked: true, flame: true, contentType: 1 })).toBe("revoke");
    expect(cellKindFor({ revoked: false, flame: true, contentType: 2 })).toBe("flame");
    expect(BUBBLE_HIDDEN.has("image") && !BUBBLE_HIDDEN.has("text")).toBe(true);
    expect(WITH_TRAIL.has("card") && !WITH_TRAIL.has("image")).toBe(true);
  });
});

describe("notices", () => {
  const titles: Record<string, string> = { boss: "老板", ann: "Ann" };
  const titleOf = (uid: string) => titles[uid];

  it.each([
    ["me", "me", "你撤回了一条消息", []],
    ["me", "ann", '你撤回了成员"Ann"的一条消息', []],
    ["me", "ghost", '你撤回了成员"--"的一条消息', ["ghost"]],
    ["ann", "ann", "Ann撤回了一条消息", []],
    ["boss", "ann", "老板撤回了一条成员消息", []],
    ["ghost", "ann", "--撤回了一条成员消息", ["ghost"]],
  ])("revoked by %s of %s: %s", (revoker, author, tip, missing) => {
    expect(revokeTip({ selfUid: "me", revoker, author, titleOf })).toEqual({ tip, missing });
  });

  it.each([
    [{ fromUid: "me" }, "你在聊天中截屏了"],
    [{ fromUid: "u1", displayName: () => "Ann" }, "Ann在聊天中截屏了"],
    [{ fromUid: "u1", fromName: "Bob" }, "Bob在聊天中截屏了"],
    [{ fromUid: "u1", title: () => "T" }, "T在聊天中截屏了"],
    [{ fromUid: "u1" }, "对方在聊天中截屏了"],
  ])("screenshot %#: %s", (over, text) => {
    const input = {
      selfUid: "me",
      fromName: "",
      displayName: () => undefined,
      title: () => undefined,
      ...over,
    };
    expect(screenshotNotice(input)).toBe(text);
  });

  it("fixed texts", () => {
    expect(unknownMessageText(10)).toBe("[此消息不支持查看，请至手机端查看详情(10)]");
    expect(FLAME_TEXT).toBe("[此消息为阅后即焚消息，请在手机端查看]");
    expect(SIGNAL_TEXT).toBe("此消息已采用端对端加密，web端无法解密，请在手机端查看");
  });
});

describe("links", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["www.example.com/path?q=1", "http://www.example.com/path?q=1"],
    ["ftp://files.example.com/x", "ftp://files.example.com/x"],
    ["HTTP://Example.com", "http://example.com/"],
    ["javascript://alert(1)", undefined],
    ["mailto:a@b.c", undefined],
    ["file:///etc/passwd", undefined],
    ["varnik://app/index.html", undefined],
    ["", undefined],
  ])("%s opens %s", (text, href) => expect(safeLinkHref(text)).toBe(href));
});

describe("map page", () => {
  it("puts the point in the query, every parameter encoded", () => {
    const href = mapPageURL({ lng: 116.4, lat: 39.9, title: "天安门&x=1", address: "北京 #1" });
    expect(href).toBeDefined();
    const url = new URL(href ?? "");
    expect(url.origin).toBe("https://uri.amap.com");
    expect(url.searchParams.get("position")).toBe("116.4,39.9");
    expect(url.searchParams.get("name")).toBe("天安门&x=1");
    expect(url.searchParams.get("address")).toBe("北京 #1");
    expect(url.searchParams.get("x")).toBeNull();
  });

  it("opens only http(s) pages and writes missing coordinates as 0", () => {
    expect(
      mapPageURL({ lng: 1, lat: 2, title: "", address: "" }, "javascript:alert(1)"),
    ).toBeUndefined();
    const href = mapPageURL(
      { lng: Number.NaN, lat: 2, title: "", address: "" },
      "https://maps.example/p",
    );
    expect(new URL(href ?? "").searchParams.get("lng")).toBe("0");
  });
});

describe("sticker files", () => {
  it.each([
    ["https://chat.example/v1/file/s.json", "https://chat.example/v1/file/s.json"],
    ["/v1/file/s.json", "https://chat.example/v1/file/s.json"],
    ["https://evil.example/s.json", undefined],
    ["http://chat.example/s.json", undefined],
    ["data:application/json,{}", undefined],
  ])("%s loads from %s", (url, loaded) => {
    expect(stickerFileURL(url, "https://chat.example/v1/")).toBe(loaded);
  });
});
