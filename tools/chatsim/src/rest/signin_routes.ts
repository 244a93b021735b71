// Sign-in by QR code: codes, their long-polled status and the one-shot authorisation code.

import { fail, ok, type Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";

export function signinRecord(u: User): Record<string, unknown> {
  return {
    app_id: "varnik",
    uid: u.uid,
    short_no: u.short_no,
    token: u.token,
    name: u.name,
    sex: u.sex,
    category: u.category,
    zone: "0086",
    phone: "",
    username: u.uid,
    im_token: u.token,
    rsa_public_key: "",
    setting: { search_by_phone: 1, search_by_short: 1, new_msg_notice: 1, msg_show_detail: 1 },
  };
}

export function registerSigninRoutes(r: Router<User>, sim: Sim): void {
  r.open("GET", "user/loginuuid", (req) => {
    const device: Record<string, string> = {};
    for (const k of ["device_id", "device_name", "device_model"])
      device[k] = req.query.get(k) ?? "";
    const code = sim.signin.create(device);
    return ok({ uuid: code.uuid, qrcode: code.qrcode });
  });

  r.open("GET", "user/loginstatus", async (req) => {
    const code = sim.signin.find(req.query.get("uuid") ?? "");
    if (!code) return ok({ status: "expired" });
    const answered = await sim.signin.poll(code, req.signal);
    const out: Record<string, unknown> = { status: answered.status };
    if (answered.status === "scanned" || answered.status === "authed") out.uid = answered.uid;
    if (answered.status === "authed") out.auth_code = answered.authCode;
    return ok(out);
  });

  r.open("POST", "user/login_authcode/:code", (req) => {
    const uid = sim.signin.redeem(req.params.code ?? "");
    const user = uid ? sim.world.users.get(uid) : undefined;
    if (!user) return fail(400, "授权码无效或已过期");
    return ok(signinRecord(user));
  });
}
