import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import {
  AVATAR_EDITOR,
  canvasToPngFile,
  centredCropRect,
  cropPixels,
  editorOuterSize,
} from "../../ui/avatar_editor/avatar_crop";
import { RoutePageModel, type RouteContext } from "../../ui/route/route_page_model";
import { cropFinisher, type UploadOutcome } from "../../ui/avatar_editor/crop_finish";
import { uploadGroupAvatar, type AvatarUploadEnv } from "./group_avatar_upload";
import { eventually } from "../../lib/testing/eventually";

describe("the avatar cropper's arithmetic", () => {
  it("the canvas of 262 px sits inside a 70 px border", () => {
    expect(editorOuterSize()).toEqual({ width: 402, height: 402 });
    expect(AVATAR_EDITOR.borderColor).toEqual([255, 255, 255, 0.6]);
  });

  it.each([
    [
      "square at 1.2",
      { width: 1000, height: 1000 },
      1.2,
      { x: 83, y: 83, width: 833, height: 833 },
    ],
    ["wide at 1.2", { width: 2000, height: 1000 }, 1.2, { x: 583, y: 83, width: 833, height: 833 }],
    ["tall at 1", { width: 300, height: 900 }, 1, { x: 0, y: 300, width: 300, height: 300 }],
    [
      "smaller than the canvas",
      { width: 100, height: 50 },
      1.2,
      { x: 29, y: 4, width: 42, height: 42 },
    ],
  ])("%s", (_name, picture, scale, pixels) => {
    const rect = centredCropRect(picture, AVATAR_EDITOR, scale);
    expect(cropPixels(rect, picture)).toEqual(pixels);
  });

  it("a rectangle past the picture is kept inside it; a picture without size gives all of it", () => {
    expect(
      cropPixels({ x: 0.9, y: -0.1, width: 0.5, height: 0.5 }, { width: 100, height: 100 }),
    ).toEqual({ x: 90, y: 0, width: 10, height: 50 });
    expect(centredCropRect({ width: 0, height: 0 }, AVATAR_EDITOR, 1.2)).toEqual({
      x: 0,
      y: 0,
      width: 1,
      height: 1,
    });
  });

  it("the PNG file is named channelAvatarPicture.png; no blob gives none", async () => {
    const blob = new Blob(["p"], { type: "image/png" });
    const file = await canvasToPngFile({ toBlob: (cb: BlobCallback) => cb(blob) });
    expect([file?.name, file?.type]).toEqual(["channelAvatarPicture.png", "image/png"]);
    expect(await canvasToPngFile({ toBlob: (cb: BlobCallback) => cb(null) })).toBeUndefined();
  });
});

describe("the group avatar upload", () => {
  function env(answer: () => Promise<{ status: number; body: unknown }>): AvatarUploadEnv {
    return {
      apiBase: () => "http://api.test/v1/",
      token: () => "tok",
      uploadMultipart: vi.fn(answer),
      renewAvatarTag: vi.fn(),
    };
  }
  const file = new File([new Uint8Array([1, 2, 3])], "channelAvatarPicture.png", {
    type: "image/png",
  });
  const group = new Channel("g_team", 2);

  it("posts the file part with the token and renews the avatar tag", async () => {
    const e = env(async () => ({ status: 200, body: {} }));
    expect(await uploadGroupAvatar(e, group, file)).toEqual({ ok: true });
    expect(e.uploadMultipart).toHaveBeenCalledWith({
      url: "http://api.test/v1/groups/g_team/avatar",
      fileBase64: "AQID",
      fileName: "channelAvatarPicture.png",
      contentType: "image/png",
      token: "tok",
    });
    expect(e.renewAvatarTag).toHaveBeenCalledWith(group);
  });

  it.each([
    [
      "refused",
      async () => ({ status: 400, body: { msg: "只有群主或管理员才能修改群头像" } }),
      "只有群主或管理员才能修改群头像",
    ],
    ["no connection", async () => Promise.reject("connection refused"), "connection refused"],
  ])("%s: the error comes back and the old avatar stays", async (_n, answer, error) => {
    const e = env(answer as () => Promise<{ status: number; body: unknown }>);
    expect(await uploadGroupAvatar(e, group, file)).toEqual({ ok: false, error });
    expect(e.renewAvatarTag).not.toHaveBeenCalled();
  });
});

describe("the cropper's finish button", () => {
  it("is busy from the first click while the PNG is made and uploaded: a double click uploads once", async () => {
    const model = new RoutePageModel("群设置");
    let makePng: ((blob: Blob | null) => void) | undefined;
    const upload = vi.fn(async (): Promise<UploadOutcome> => ({ ok: true }));
    const done = vi.fn();
    let page: RouteContext | undefined;
    model.push("cropper", {
      showFinishButton: true,
      onFinishContext: (p) => {
        page = p;
      },
      onFinish: cropFinisher({
        canvas: () => ({ toBlob: (cb: BlobCallback) => void (makePng = cb) }),
        button: () => page,
        upload,
        failed: vi.fn(),
        done,
      }),
    });
    model.finish();
    expect(model.header().finishLoading).toBe(true);
    model.finish();
    makePng?.(new Blob(["p"], { type: "image/png" }));
    await eventually(() => expect(done).toHaveBeenCalled());
    expect(upload).toHaveBeenCalledTimes(1);
    expect(model.header().finishLoading).toBe(false);
  });
});
