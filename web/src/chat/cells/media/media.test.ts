import { describe, expect, it } from "vitest";
import { encodeBase64 } from "../../../lib/base64";
import { clipLengthText, playedFraction, sniffClip, videoRemainingText } from "./audio";
import { imageSources, withImageFilename } from "./image_source";
import { decodeWaveform, resampleWaveform, waveformBars } from "./waveform";

const bytes = (...parts: (string | number)[]) =>
  new Uint8Array(
    parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : [p])),
  );

describe("resampleWaveform", () => {
  it.each([
    [[1, 2, 3], 3, [1, 2, 3]],
    [[1, 2], 4, [1, 1, 2, 2]],
    [[1, 2, 3], 6, [1, 1, 2, 2, 3, 3]],
    [[1, 2, 3, 4], 2, [1, 3]],
    [[5, 6, 7, 8, 9, 10], 3, [5, 7, 9]],
    [[], 50, []],
  ])("%j into %i bars gives %j", (samples, bars, out) => {
    expect(resampleWaveform(samples, bars)).toEqual(out);
  });

  it.each([
    [10, 50],
    [37, 50],
    [49, 50],
    [51, 50],
    [100, 50],
    [333, 50],
  ])("%i samples fill %i bars in order", (n, bars) => {
    const samples = Array.from({ length: n }, (_, i) => i);
    const out = resampleWaveform(samples, bars);
    expect(out.length).toBeLessThanOrEqual(bars);
    expect(out.length).toBeGreaterThanOrEqual(bars - 1);
    expect([...out].sort((a, b) => a - b)).toEqual(out);
    expect(out[0]).toBeLessThanOrEqual(Math.ceil(n / bars));
  });
});

describe("waveformBars", () => {
  it("draws 50 bars on a 200 px canvas, 4 px apart, scaled to its height and at least 2 px", () => {
    const samples = Array.from({ length: 50 }, (_, i) => (i === 10 ? 200 : i === 20 ? 0 : 100));
    const bars = waveformBars(samples, 200, 23);
    expect(bars).toHaveLength(50);
    expect(bars[1]).toEqual({ x: 4, height: 11.5 });
    expect(bars[10]?.height).toBe(23);
    expect(bars[20]?.height).toBe(2);
  });

  it("a silent clip draws flat 2 px bars", () => {
    expect(waveformBars([0, 0], 8, 23)).toEqual([
      { x: 0, height: 2 },
      { x: 4, height: 2 },
    ]);
  });

  it("decodes the content's Base64 text, a malformed one as no waveform", () => {
    expect(decodeWaveform(encodeBase64(new Uint8Array([1, 255])))).toEqual([1, 255]);
    expect(decodeWaveform("")).toEqual([]);
    expect(decodeWaveform("%%%")).toEqual([]);
  });
});

describe("sniffClip", () => {
  it.each([
    [bytes("#!AMR\n", 0), { player: "amr" }],
    [bytes(0, 0, 0, 0x20, "ftypM4A "), { player: "audio", mime: "audio/mp4" }],
    [bytes("ID3", 4, 0), { player: "audio", mime: "audio/mpeg" }],
    [bytes(0xff, 0xfb, 0x90), { player: "audio", mime: "audio/mpeg" }],
    [bytes(0xff, 0x1b), { player: "audio", mime: "audio/mp4" }],
    [bytes("RIFF", 0, 0, 0, 0, "WAVE"), { player: "audio", mime: "audio/wav" }],
    [bytes("OggS", 0, 2), { player: "audio", mime: "audio/ogg" }],
    [bytes(), { player: "audio", mime: "audio/mp4" }],
    [bytes("#!AM"), { player: "audio", mime: "audio/mp4" }],
  ])("%#: %j", (clip, kind) => expect(sniffClip(clip)).toEqual(kind));
});

describe("clip texts", () => {
  it.each([
    [61.2, "01:02"],
    [0, "00:00"],
    [9.01, "00:10"],
    [600, "10:00"],
    [Number.NaN, "00:00"],
  ])("a clip of %d s reads %s", (seconds, text) => expect(clipLengthText(seconds)).toBe(text));

  it("the video badge counts down whole seconds", () => {
    expect(videoRemainingText(75, 0)).toBe("01:15");
    expect(videoRemainingText(75, 14.5)).toBe("01:00");
    expect(videoRemainingText(75, 80)).toBe("00:00");
  });

  it("the played fraction stays within 0..1", () => {
    expect(playedFraction(2, 4)).toBe(0.5);
    expect(playedFraction(5, 4)).toBe(1);
    expect(playedFraction(1, 0)).toBe(0);
  });
});

describe("imageSources", () => {
  const local = (p: string) => `varnik-file://${p}`;
  const remote = (p: string) => `https://chat.example/${p}`;
  const base = {
    url: "file/a.png",
    imgData: "",
    localPath: null,
    thumbPath: null,
    messageId: "m1",
  };

  it.each([
    // input, picture, animated, wants download
    [{}, "", false, true],
    [{ thumbPath: "/t.jpg" }, "varnik-file:///t.jpg", false, false],
    [{ localPath: "/f.png" }, "varnik-file:///f.png", false, false],
    [{ thumbPath: "/t.jpg", localPath: "/f.png" }, "varnik-file:///t.jpg", false, false],
    [
      { url: "file/a.GIF", thumbPath: "/t.jpg", localPath: "/f.gif" },
      "varnik-file:///f.gif",
      true,
      false,
    ],
    [{ thumbPath: "/t.jpg", localPath: "/f.WEBP" }, "varnik-file:///f.WEBP", true, false],
    [{ url: "", imgData: "data:image/png;base64,AA" }, "data:image/png;base64,AA", false, false],
    [{ messageId: "" }, "", false, false],
  ])("%j shows %s (animated %s, download %s)", (over, picture, animated, download) => {
    const s = imageSources({ ...base, ...over }, local, remote);
    expect([s.picture, s.animated, s.lazy, s.wantsDownload]).toEqual([
      picture,
      animated,
      !animated,
      download,
    ]);
  });

  it("the remote picture carries the file name after ? or &", () => {
    expect(imageSources(base, local, remote).remote).toBe(
      "https://chat.example/file/a.png?filename=image.png",
    );
    expect(withImageFilename("https://x/y?w=1")).toBe("https://x/y?w=1&filename=image.png");
  });
});
