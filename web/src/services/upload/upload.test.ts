import { describe, expect, it, vi } from "vitest";
import { TaskStatus } from "../../im/chat/task";
import { Channel } from "../../im/model/channel";
import { FileContent, ImageContent } from "../../im/model/contents/media";
import { Message } from "../../im/model/message";
import { decodeBase64 } from "../../lib/base64";
import { compressImageIfNeeded, fittedSize, type ImageDecoder } from "./compress_image";
import { MediaMessageUploadTask, type UploadEnv } from "./media_upload_task";
import { uploadExtension } from "./upload_name";

const quiet = { info: () => {}, warn: () => {}, error: () => {} };
const MiB = 1_048_576;

/** A decoder whose encodings weigh `bytesPerPixel × quality` per pixel. */
function fakeDecoder(
  width: number,
  height: number,
  bytesPerPixel: number,
): { decode: ImageDecoder; calls: unknown[][] } {
  const calls: unknown[][] = [];
  const decode: ImageDecoder = async () => ({
    width,
    height,
    encode: async (w, h, type, quality) => {
      calls.push([w, h, type, quality]);
      const size = Math.round(w * h * bytesPerPixel * (quality ?? 1));
      return new Blob([new Uint8Array(size)], { type });
    },
  });
  return { decode, calls };
}

const file = (size: number, name: string, type: string, head?: number[]) => {
  const bytes = new Uint8Array(size);
  if (head) bytes.set(head);
  return new File([bytes], name, { type });
};

describe("compressImageIfNeeded", () => {
  it("a 5 MiB 4000x3000 JPEG becomes a 1920x1440 JPEG, stepping the quality down", async () => {
    const { decode, calls } = fakeDecoder(4000, 3000, 0.45);
    const out = await compressImageIfNeeded(
      file(5 * MiB, "p.jpeg", "image/jpeg"),
      MiB,
      1920,
      decode,
      quiet,
    );
    expect(calls.map((c) => c[3])).toEqual([0.85, 0.75]);
    expect(calls[0]?.slice(0, 2)).toEqual([1920, 1440]);
    expect(out).toBeInstanceOf(File);
    expect([(out as File).name, out.type]).toEqual(["p.jpg", "image/jpeg"]);
    expect(out.size).toBeLessThanOrEqual(MiB);
  });

  it("stops at 0.55 at the lowest", async () => {
    // every quality down to 0.55 still weighs above 1 MiB (2 MiB × quality)
    const { decode, calls } = fakeDecoder(1024, 1024, 2);
    await compressImageIfNeeded(file(3 * MiB, "p.jpg", "image/jpeg"), MiB, 1920, decode, quiet);
    expect(calls.map((c) => c[3])).toEqual([0.85, 0.75, 0.65, 0.55]);
  });

  it("a large PNG is encoded once as PNG and keeps the .png extension", async () => {
    const { decode, calls } = fakeDecoder(3000, 1000, 0.3);
    const out = await compressImageIfNeeded(
      file(3 * MiB, "s.PNG", "image/png"),
      MiB,
      1920,
      decode,
      quiet,
    );
    expect(calls).toEqual([[1920, 640, "image/png", undefined]]);
    expect([(out as File).name, out.type]).toEqual(["s.png", "image/png"]);
  });

  it.each([
    ["a small JPEG", file(900 * 1024, "a.jpg", "image/jpeg")],
    ["a GIF", file(5 * MiB, "a.gif", "image/gif")],
    ["a PDF", file(5 * MiB, "a.pdf", "application/pdf")],
    [
      "an animated WebP",
      file(5 * MiB, "a.webp", "image/webp", [
        ...[..."RIFF"].map((c) => c.charCodeAt(0)),
        0,
        0,
        0,
        0,
        ...[..."WEBPVP8X"].map((c) => c.charCodeAt(0)),
        0,
        0,
        0,
        0,
        2,
      ]),
    ],
  ])("%s is uploaded unchanged", async (_name, given) => {
    const { decode, calls } = fakeDecoder(4000, 3000, 0.1);
    expect(await compressImageIfNeeded(given, MiB, 1920, decode, quiet)).toBe(given);
    expect(calls).toHaveLength(0);
  });

  it("keeps the original when the result is not smaller or decoding fails", async () => {
    const big = file(2 * MiB, "a.jpg", "image/jpeg");
    const { decode } = fakeDecoder(1000, 1000, 4);
    expect(await compressImageIfNeeded(big, MiB, 1920, decode, quiet)).toBe(big);
    const failing: ImageDecoder = () => Promise.reject(new Error("bad"));
    expect(await compressImageIfNeeded(big, MiB, 1920, failing, quiet)).toBe(big);
  });

  it("fittedSize", () => {
    expect(fittedSize(1000, 800, 1920)).toEqual([1000, 800]);
    expect(fittedSize(1000, 4000, 1920)).toEqual([480, 1920]);
  });
});

describe("uploadExtension", () => {
  it.each([
    [".jpg", "x.png", "image/png", ".jpg"],
    ["pdf", "", "", ".pdf"],
    ["", "Photo.JPEG", "image/jpeg", ".jpeg"],
    ["", "noext", "image/webp", ".webp"],
    ["", ".hidden", "image/png", ".png"],
    ["", "trailing.", "image/bmp", ".jpg"],
  ])("%s %s %s -> %s", (ext, name, mime, out) => {
    expect(uploadExtension(ext, name, mime)).toBe(out);
  });
});

function imageMessage(f?: Blob): Message {
  const m = new Message();
  m.clientMsgNo = "cm1";
  m.channel = new Channel("g1", 2);
  m.content = new ImageContent(f, "", 10, 10);
  return m;
}

function env(over: Partial<UploadEnv> = {}): UploadEnv & { calls: Record<string, unknown[]> } {
  const calls: Record<string, unknown[]> = {
    uploadURL: [],
    multipart: [],
    persist: [],
    failed: [],
    toast: [],
  };
  return {
    calls,
    uploadURL: async (path) => {
      calls.uploadURL?.push(path);
      return "http://chat.test/v1/file/upload/x";
    },
    uploadMultipart: async (args) => {
      calls.multipart?.push(args);
      return { status: 200, body: { data: { path: "/chat/2/g1/a.png", thumbnail: "/t.png" } } };
    },
    tokenFor: () => "tok",
    persistMessage: async (m) => void calls.persist?.push(m),
    markSendFailed: async (m) => void calls.failed?.push(m),
    showError: (t) => void calls.toast?.push(t),
    logger: quiet,
    ...over,
  };
}

async function runTask(message: Message, e: UploadEnv): Promise<MediaMessageUploadTask> {
  const task = new MediaMessageUploadTask(message, e);
  const done = new Promise<void>((resolve) => task.addListener(resolve));
  task.start();
  await done;
  return task;
}

describe("MediaMessageUploadTask", () => {
  it("uploads under the content hash and applies the path found under data", async () => {
    const e = env();
    const bytes = new TextEncoder().encode("abc");
    const m = imageMessage(new File([bytes], "shot.png", { type: "image/png" }));
    const task = await runTask(m, e);
    expect(task.status).toBe(TaskStatus.success);
    expect(task.id).toBe("cm1");
    expect(e.calls.uploadURL).toEqual([
      "/2/g1/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.png",
    ]);
    const args = e.calls.multipart?.[0] as Record<string, string>;
    expect(args).toMatchObject({
      url: "http://chat.test/v1/file/upload/x",
      fileName: "shot.png",
      contentType: "image/png",
      token: "tok",
    });
    const decoded = decodeBase64(args.fileBase64 ?? "");
    expect(decoded.ok && new TextDecoder().decode(decoded.value)).toBe("abc");
    const content = m.content as ImageContent;
    expect([content.remoteUrl, content.url, content.thumbnail]).toEqual([
      "/chat/2/g1/a.png",
      "/chat/2/g1/a.png",
      "/t.png",
    ]);
    await Promise.resolve();
    expect(e.calls.persist).toEqual([m]);
  });

  it("a file message without a name or type uploads as file / octet-stream", async () => {
    const e = env();
    const m = imageMessage();
    m.content = new FileContent();
    (m.content as FileContent).file = new Blob([new Uint8Array(3)]);
    await runTask(m, e);
    expect(e.calls.multipart?.[0]).toMatchObject({
      fileName: "file",
      contentType: "application/octet-stream",
    });
    expect(String(e.calls.uploadURL?.[0])).toMatch(/^\/2\/g1\/[0-9a-f]{64}\.jpg$/);
  });

  it.each([
    ["413 shows the toast", { status: 413, body: {} }, ["图片太大，发送失败"]],
    ["a 2xx without path", { status: 200, body: { result: {} } }, []],
    ["a 500", { status: 500, body: { raw: "x" } }, []],
  ])("%s and fails", async (_name, answer, toasts) => {
    const e = env({ uploadMultipart: async () => answer });
    const m = imageMessage(new File(["x"], "a.png", { type: "image/png" }));
    const task = await runTask(m, e);
    expect(task.status).toBe(TaskStatus.fail);
    expect(e.calls.toast).toEqual(toasts);
    // the stored row is failed at once, not only at the next start
    expect(e.calls.failed).toEqual([m]);
    expect(e.calls.persist).toEqual([]);
  });

  it("fails without an upload URL or when the command rejects", async () => {
    const noURL = await runTask(
      imageMessage(new File(["x"], "a.png")),
      env({ uploadURL: async () => undefined }),
    );
    expect(noURL.status).toBe(TaskStatus.fail);
    const rejects = await runTask(
      imageMessage(new File(["x"], "a.png")),
      env({ uploadMultipart: () => Promise.reject("connection refused") }),
    );
    expect(rejects.status).toBe(TaskStatus.fail);
  });

  it("a content without file succeeds when it has a remote URL, else fails", async () => {
    const withRemote = imageMessage();
    (withRemote.content as ImageContent).url = "/chat/a.png";
    const upload = vi.fn();
    expect((await runTask(withRemote, env({ uploadMultipart: upload }))).status).toBe(
      TaskStatus.success,
    );
    expect(upload).not.toHaveBeenCalled();
    const e = env();
    const bare = imageMessage();
    expect((await runTask(bare, e)).status).toBe(TaskStatus.fail);
    expect(e.calls.failed).toEqual([bare]);
  });

  it("cancel reports cancel", () => {
    const task = new MediaMessageUploadTask(imageMessage(), env());
    const seen: number[] = [];
    task.addListener(() => seen.push(task.status));
    task.cancel();
    expect(seen).toEqual([TaskStatus.cancel]);
  });
});
