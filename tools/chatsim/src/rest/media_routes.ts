// Avatars (generated PNGs, replaced by uploads), message file uploads and their downloads.

import { fail, ok, type Request, type Router } from "../http/router.ts";
import { avatarPng } from "../media/png.ts";
import type { Sim, Upload } from "../sim.ts";
import { GROUP, type User } from "../state/world.ts";
import { toGroup, toPerson } from "./notify.ts";

/** The first file part of a multipart body (the part named `file` when there is one). */
export function multipartFile(req: Request<unknown>): Upload | undefined {
  const type = String(req.headers["content-type"] ?? "");
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(type);
  if (!boundary) return undefined;
  const marker = Buffer.from(`--${boundary[1] ?? boundary[2]}`);
  const body = req.rawBody;
  let found: Upload | undefined;
  let at = body.indexOf(marker);
  while (at >= 0) {
    const headStart = at + marker.length + 2;
    const headEnd = body.indexOf("\r\n\r\n", headStart);
    if (headEnd < 0) break;
    const next = body.indexOf(marker, headEnd);
    if (next < 0) break;
    const head = body.subarray(headStart, headEnd).toString("utf8");
    const name = /name="([^"]*)"/i.exec(head)?.[1] ?? "";
    const filename = /filename="([^"]*)"/i.exec(head)?.[1];
    const contentType =
      /content-type:\s*([^\r\n]+)/i.exec(head)?.[1]?.trim() ?? "application/octet-stream";
    if (filename !== undefined) {
      const part = {
        bytes: Buffer.from(body.subarray(headEnd + 4, next - 2)),
        contentType,
        name: filename,
      };
      if (name === "file") return part;
      found ??= part;
    }
    at = next;
  }
  return found;
}

const png = (bytes: Buffer) => ({
  status: 200,
  body: bytes,
  contentType: "image/png",
  headers: { "Cache-Control": "no-cache" },
});

export function registerMediaRoutes(r: Router<User>, sim: Sim): void {
  const w = () => sim.world;

  r.open("GET", "users/:uid/avatar", (req) => {
    const uid = req.params.uid ?? "";
    const user = w().users.get(uid);
    const uploaded = sim.uploads.get(`avatar/user/${uid}`);
    if (uploaded) return { status: 200, body: uploaded.bytes, contentType: uploaded.contentType };
    return png(avatarPng(`user:${uid}:${user?.avatar_version ?? 0}`));
  });

  r.open("GET", "groups/:no/avatar", (req) => {
    const no = req.params.no ?? "";
    const uploaded = sim.uploads.get(`avatar/group/${no}`);
    if (uploaded) return { status: 200, body: uploaded.bytes, contentType: uploaded.contentType };
    return png(avatarPng(`group:${no}:${w().groups.get(no)?.avatar_version ?? 0}`));
  });

  r.open("GET", "organizations/:id/logo", (req) => png(avatarPng(`org:${req.params.id ?? ""}`)));

  r.on("POST", "users/:uid/avatar", (req) => {
    const me = req.user;
    if (req.params.uid !== me.uid) return fail(400, "只能修改自己的头像");
    const file = multipartFile(req);
    if (!file) return fail(400, "请上传文件");
    sim.uploads.set(`avatar/user/${me.uid}`, file);
    me.avatar_version += 1;
    const friends = [...(w().friends.get(me.uid) ?? new Map()).keys()];
    toPerson(sim, [me.uid, ...friends], "userAvatarUpdate", { uid: me.uid }, me.uid, me.uid);
    return ok({});
  });

  r.on("POST", "groups/:no/avatar", (req) => {
    const group = w().groups.get(req.params.no ?? "");
    if (!group || !w().isMember(group, req.user.uid)) return fail(400, "群不存在");
    const role = group.members.get(req.user.uid)?.role ?? 0;
    if (role !== 1 && role !== 2) return fail(400, "只有群主或管理员才能修改群头像");
    const file = multipartFile(req);
    if (!file) return fail(400, "请上传文件");
    sim.uploads.set(`avatar/group/${group.group_no}`, file);
    group.avatar_version += 1;
    toGroup(sim, group, "groupAvatarUpdate", { group_no: group.group_no });
    toGroup(sim, group, "channelUpdate", { channel_id: group.group_no, channel_type: GROUP });
    return ok({});
  });

  r.on("GET", "file/upload", (req) => {
    const path = req.query.get("path") ?? "";
    const type = req.query.get("type") ?? "chat";
    if (!path || path.split("/").some((part) => part === "..")) return fail(400, "path 不能为空");
    return ok({
      url: `${sim.base}file/upload?type=${encodeURIComponent(type)}&path=${encodeURIComponent(path)}`,
    });
  });

  r.on("POST", "file/upload", (req) => {
    const path = (req.query.get("path") ?? "").replace(/^\/+/, "");
    const type = req.query.get("type") ?? "chat";
    if (!path || path.split("/").some((part) => part === "..")) return fail(400, "path 不能为空");
    const file = multipartFile(req);
    if (!file) return fail(400, "请上传文件");
    const stored = `file/preview/${type}/${path}`;
    sim.uploads.set(stored, file);
    return ok({ path: stored });
  });

  r.open("GET", "file/preview/*", (req) => {
    const stored = sim.uploads.get(`file/preview/${req.params["*"] ?? ""}`);
    if (!stored) return fail(404, "文件不存在");
    // a download names its file: "?filename=" (the client's), else the uploaded name
    const name = req.query.get("filename") || stored.name;
    return {
      status: 200,
      body: stored.bytes,
      contentType: stored.contentType,
      headers: {
        "Content-Disposition": `attachment; filename*=UTF-8''${encodeURIComponent(name)}`,
      },
    };
  });
}
