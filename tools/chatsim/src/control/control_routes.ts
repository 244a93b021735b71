// The control API under /__sim/ that tests use: sign-in codes, injected messages, what the
// service received, kicks, faults, settings, reset and a dump of the state.

import { registerFileControl } from "./file_control.ts";
import { fail, ok, type Router } from "../http/router.ts";
import { LINK_FAULTS, type LinkFaultName } from "../faults.ts";
import { Reason } from "../im/link.ts";
import { loadFixture, type Fixture } from "../state/fixture.ts";
import { messageRecord } from "../state/records.ts";
import { GROUP, PERSON, type Message, type User } from "../state/world.ts";
import { nestedPayloadText, NESTING_KINDS, type NestingKind } from "../im/nested.ts";
import type { Sim } from "../sim.ts";
import { bodyOf, int, str } from "../rest/helpers.ts";
import { registerLiveControlRoutes } from "../rooms/live_control.ts";
import { toGroup } from "../rest/notify.ts";
import { registerPaymentControlRoutes } from "../payment/payment_control.ts";

function codeAnswer(code: {
  uuid: string;
  qrcode: string;
  status: string;
  uid: string;
  authCode: string;
}) {
  return {
    uuid: code.uuid,
    qrcode: code.qrcode,
    status: code.status,
    uid: code.uid,
    auth_code: code.authCode,
  };
}

export function registerControlRoutes(r: Router<User>, sim: Sim): void {
  registerFileControl(r, sim);
  r.open("GET", "health", () => ok({ ok: true, base: sim.base, ws_addr: sim.wsAddr }));

  r.open("POST", "reset", (req) => {
    const b = bodyOf(req);
    let fixture: Fixture | undefined;
    try {
      if (typeof b.fixture === "string") fixture = loadFixture(b.fixture);
      else if (b.fixture && typeof b.fixture === "object") fixture = b.fixture as Fixture;
    } catch (error) {
      return fail(400, `fixture: ${(error as Error).message}`);
    }
    sim.reset(fixture);
    return ok({ ok: true });
  });

  r.open("GET", "state", () => ok(dumpState(sim)));
  registerPaymentControlRoutes(r, sim);
  registerLiveControlRoutes(r, sim);

  // ---- sign-in codes -----------------------------------------------------------------------

  r.open("GET", "login", () => ok({ codes: [...sim.signin.codes.values()].map(codeAnswer) }));

  r.open("POST", "login/:uuid/:action", (req) => {
    const code = sim.signin.find(req.params.uuid ?? "");
    if (!code) return fail(404, "no such sign-in code");
    const uid = str(bodyOf(req).uid);
    const action = req.params.action;
    if ((action === "scan" || action === "confirm") && !sim.world.users.has(uid || code.uid)) {
      return fail(400, `unknown uid ${uid}`);
    }
    let error: string | undefined;
    if (action === "scan") error = sim.signin.scan(code, uid);
    else if (action === "confirm") error = sim.signin.confirm(code, uid || code.uid);
    else if (action === "expire") sim.signin.expire(code.uuid);
    else return fail(404, `unknown action ${action}`);
    if (error) return fail(409, error);
    return ok(codeAnswer(code));
  });

  // ---- messages ----------------------------------------------------------------------------

  r.open("POST", "messages", (req) => {
    const b = bodyOf(req);
    const channel = channelOf(sim, b);
    if (typeof channel === "string") return fail(400, channel);
    const made = storedMessage(sim, channel, b);
    if (typeof made === "string") return fail(400, made);
    sim.hub.deliver(made);
    return ok(messageRecord(made, channel.fromUid, sim.world));
  });

  // Several RECVs in one WebSocket message per link: new messages (stored as above), stored
  // ones again (`message_id`, in any order, so an older one may follow a newer one) and
  // contents nested `nested` levels deep (relayed, not stored: no answer of the REST API could
  // carry them).
  r.open("POST", "deliver", (req) => {
    const b = bodyOf(req);
    const channel = channelOf(sim, b);
    if (typeof channel === "string") return fail(400, channel);
    if (!Array.isArray(b.items) || b.items.length === 0) return fail(400, "give items");
    const messages: Message[] = [];
    for (const raw of b.items) {
      const item = (raw ?? {}) as Record<string, unknown>;
      const made = deliveryItem(sim, channel, item);
      if (typeof made === "string") return fail(400, made);
      messages.push(made);
    }
    const links = sim.hub.deliverTogether(messages, b.uid !== undefined ? str(b.uid) : undefined);
    return ok({
      links,
      messages: messages.map((m) => ({
        message_id: m.messageId.toString(),
        message_seq: m.messageSeq,
        client_msg_no: m.clientMsgNo,
        stored: m.messageSeq > 0,
      })),
    });
  });

  // Benchmarks: `count` text messages stored and delivered in one go, without an HTTP call each.
  r.open("POST", "flood", async (req) => {
    const b = bodyOf(req);
    const fromUid = str(b.from_uid);
    const channelId = str(b.channel_id);
    const channelType = int(b.channel_type, PERSON);
    const count = Math.min(1_000_000, Math.max(0, int(b.count, 0)));
    if (!sim.world.users.has(fromUid)) return fail(400, `unknown from_uid ${fromUid}`);
    const text = str(b.text, "bench");
    for (let i = 0; i < count; i++) {
      // a turn of the event loop now and then lets the links' writes leave while the rest is made
      if (i % 256 === 255) await new Promise((resolve) => setImmediate(resolve));
      const { message } = sim.world.addMessage({
        fromUid,
        channelId,
        channelType,
        payloadText: JSON.stringify({ type: 1, content: `${text} ${i}` }),
      });
      sim.hub.deliver(message);
    }
    return ok({ count });
  });

  r.open("POST", "commands", (req) => {
    const b = bodyOf(req);
    const uids = Array.isArray(b.uids) ? b.uids.map((u) => str(u)) : [str(b.uid)];
    const cmd = str(b.cmd);
    if (!cmd) return fail(400, "give cmd");
    const param = (b.param ?? {}) as Record<string, unknown>;
    const channel = { id: str(b.channel_id), type: int(b.channel_type, PERSON) };
    sim.hub.command(uids, cmd, param, () => channel, str(b.from_uid));
    return ok({ ok: true });
  });

  r.open("GET", "received", (req) => {
    const uid = req.query.get("uid");
    const sends = sim.hub.received
      .filter((s) => !uid || s.uid === uid)
      .map((s) => ({ ...s, payload: s.plaintext === null ? null : JSON.parse(s.plaintext) }));
    return ok({ sends });
  });

  r.open("GET", "recvacks", (req) => {
    const uid = req.query.get("uid");
    return ok({ recvacks: sim.hub.recvacks.filter((a) => !uid || a.uid === uid) });
  });

  r.open("GET", "channels/:type/:id/messages", (req) => {
    const type = int(req.params.type);
    const viewer = req.query.get("viewer") ?? (type === PERSON ? (req.params.id ?? "") : "");
    const peer = req.query.get("peer") ?? "";
    const key =
      type === PERSON
        ? sim.world.keyOf(peer, req.params.id ?? "", PERSON)
        : `${type}:${req.params.id}`;
    const messages = sim.world.channels.get(key)?.messages ?? [];
    return ok({ messages: messages.map((m) => messageRecord(m, viewer || m.fromUid, sim.world)) });
  });

  // ---- links -------------------------------------------------------------------------------

  r.open("GET", "links", () =>
    ok({
      links: [...sim.hub.links].map((l) => ({
        id: l.id,
        uid: l.uid,
        connected: l.connected,
        version: l.version,
        device_flag: l.deviceFlag,
        subscriptions: [...l.subscriptions],
      })),
    }),
  );

  r.open("POST", "kick", (req) => {
    const b = bodyOf(req);
    const count = sim.hub.kick(
      str(b.uid),
      int(b.reason_code, Reason.connectKick),
      str(b.reason, "账号在其他设备登录"),
    );
    return ok({ kicked: count });
  });

  r.open("POST", "links/close", (req) => {
    const uid = bodyOf(req).uid;
    return ok({ closed: sim.hub.closeLinks(uid === undefined ? undefined : str(uid)) });
  });

  // ---- settings and faults -----------------------------------------------------------------

  r.open("POST", "settings", (req) => {
    const b = bodyOf(req);
    if ("server_version" in b) {
      const v = b.server_version;
      sim.hub.settings.serverVersion = v === null || v === "none" ? undefined : int(v, 4);
    }
    if ("node_id" in b) sim.hub.settings.nodeId = BigInt(str(b.node_id, "0") || "0");
    if ("login_poll_hold_ms" in b)
      sim.signin.settings.pollHoldMs = int(b.login_poll_hold_ms, 25_000);
    if ("login_code_ttl_ms" in b) sim.signin.settings.codeTtlMs = int(b.login_code_ttl_ms, 120_000);
    return ok(settingsAnswer(sim));
  });

  r.open("GET", "settings", () => ok(settingsAnswer(sim)));

  r.open("GET", "live", () => ok({ streams: sim.live.names() }));

  r.open("POST", "live/:name/:action", (req) => {
    const action = req.params.action;
    if (action !== "start" && action !== "stop") return fail(400, "action: start or stop");
    if (!sim.live.set(req.params.name ?? "", action === "start"))
      return fail(404, "no such stream");
    return ok({ streams: sim.live.names() });
  });

  r.open("POST", "groups/:no/video_url", (req) => {
    const group = sim.world.groups.get(req.params.no ?? "");
    if (!group) return fail(404, "no such group");
    group.video_url = str(bodyOf(req).video_url);
    group.version = sim.world.bump();
    toGroup(sim, group, "channelUpdate", { channel_id: group.group_no, channel_type: GROUP });
    return ok({ video_url: group.video_url.replaceAll("{origin}", sim.origin) });
  });

  r.open("GET", "faults", () => ok(sim.faults.dump()));

  r.open("DELETE", "faults", () => {
    sim.faults.clear();
    return ok(sim.faults.dump());
  });

  r.open("POST", "faults/:name", (req) => {
    const b = bodyOf(req);
    const name = req.params.name ?? "";
    if (name === "route_fail") {
      if (!str(b.path)) return fail(400, "give path");
      sim.faults.failRoute({
        path: str(b.path),
        method: b.method ? str(b.method) : undefined,
        status: int(b.status, 500),
        count: int(b.count, 1),
        msg: b.msg !== undefined ? str(b.msg) : undefined,
        withoutToken: b.without_token === true ? true : undefined,
      });
      return ok(sim.faults.dump());
    }
    if (name === "route_delay") {
      if (!str(b.path)) return fail(400, "give path");
      sim.faults.slowRoute({
        path: str(b.path),
        method: b.method ? str(b.method) : undefined,
        ms: int(b.ms, 0),
        after: b.after === true ? true : undefined,
      });
      return ok(sim.faults.dump());
    }
    if (!(LINK_FAULTS as readonly string[]).includes(name))
      return fail(404, `unknown fault ${name}`);
    if (b.off === true) {
      sim.faults.setLink(name as LinkFaultName, null);
      return ok(sim.faults.dump());
    }
    sim.faults.setLink(name as LinkFaultName, {
      uid: b.uid !== undefined ? str(b.uid) : undefined,
      count:
        b.count !== undefined
          ? int(b.count)
          : name === "refuse_connack" || name === "sendack_reason" || name === "silent_connect"
            ? 1
            : undefined,
      code: b.code !== undefined ? int(b.code) : undefined,
      ms: b.ms !== undefined ? int(b.ms) : undefined,
    });
    return ok(sim.faults.dump());
  });
}

interface ControlChannel {
  fromUid: string;
  channelId: string;
  channelType: number;
}

/** The sender and channel of a message the control API injects, or what is wrong with them. */
function channelOf(sim: Sim, b: Record<string, unknown>): ControlChannel | string {
  const fromUid = str(b.from_uid);
  const channelType = int(b.channel_type, PERSON);
  const channelId = str(b.channel_id);
  if (!sim.world.users.has(fromUid)) return `unknown from_uid ${fromUid}`;
  if (channelType === PERSON && !sim.world.users.has(channelId)) return `unknown user ${channelId}`;
  if (channelType === GROUP && !sim.world.groups.has(channelId))
    return `unknown group ${channelId}`;
  return { fromUid, channelId, channelType };
}

function headerOf(b: Record<string, unknown>) {
  const header = (b.header ?? {}) as Record<string, unknown>;
  return {
    reddot: header.red_dot === undefined ? true : Boolean(header.red_dot),
    noPersist: Boolean(header.no_persist),
    syncOnce: Boolean(header.sync_once),
  };
}

/**
 * A new message stored from `text` or `payload` (relayed as given: a peer's payload may carry
 * any key, and `forged_revoker` adds the `_revoke`/`_revoker` pair a peer should not be able to
 * set), or what is wrong with the request.
 */
function storedMessage(
  sim: Sim,
  channel: ControlChannel,
  b: Record<string, unknown>,
): Message | string {
  let payload: Record<string, unknown>;
  if (b.payload !== undefined && b.payload !== null && typeof b.payload === "object")
    payload = { ...(b.payload as Record<string, unknown>) };
  else if (typeof b.text === "string") payload = { type: 1, content: b.text };
  else return "give text or payload";
  if (b.forged_revoker !== undefined) {
    payload._revoke = true;
    payload._revoker = str(b.forged_revoker);
  }
  return sim.world.addMessage({
    ...channel,
    payloadText: JSON.stringify(payload),
    clientMsgNo: str(b.client_msg_no) || undefined,
    clientSeq: b.client_seq !== undefined ? int(b.client_seq) : undefined,
    setting: int(b.setting, 0),
    timestamp: b.timestamp !== undefined ? int(b.timestamp) : undefined,
    header: headerOf(b),
  }).message;
}

/**
 * One item of `deliver`: a stored message again, a nested content, a command (as `commands`
 * sends it, from the channel's sender) or a new message.
 */
function deliveryItem(
  sim: Sim,
  channel: ControlChannel,
  item: Record<string, unknown>,
): Message | string {
  const key = sim.world.keyOf(channel.fromUid, channel.channelId, channel.channelType);
  if (item.message_id !== undefined) {
    let id: bigint;
    try {
      id = BigInt(str(item.message_id));
    } catch {
      return `message_id ${str(item.message_id)} is not a number`;
    }
    return sim.world.findMessage(key, id) ?? `no message ${id} in the channel`;
  }
  if (item.nested !== undefined) {
    const depth = int(item.nested, 0);
    const kind = str(item.kind, "reply") as NestingKind;
    if (depth < 0 || depth > 100_000) return "nested: 0 to 100000 levels";
    if (!NESTING_KINDS.includes(kind)) return `kind: ${NESTING_KINDS.join(" or ")}`;
    const recordId = item.record_id === undefined ? undefined : str(item.record_id);
    if (recordId !== undefined && !/^[0-9]{1,20}$/.test(recordId)) {
      return "record_id: decimal digits";
    }
    const message = sim.world.transientMessage({
      ...channel,
      payloadText: nestedPayloadText(depth, kind, str(item.text, "innermost"), recordId),
      header: { reddot: true, noPersist: false },
    });
    message.key = key;
    return message;
  }
  if (item.cmd !== undefined) {
    const cmd = str(item.cmd);
    if (!cmd) return "cmd: a command name";
    const param = isPlainObject(item.param) ? item.param : {};
    const message = sim.world.transientMessage({
      ...channel,
      payloadText: JSON.stringify({ type: 99, cmd, param }),
      clientMsgNo: `cmd_${cmd}_${Date.now()}`,
    });
    message.key = key;
    return message;
  }
  return storedMessage(sim, channel, item);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function settingsAnswer(sim: Sim) {
  return {
    server_version: sim.hub.settings.serverVersion ?? "none",
    node_id: sim.hub.settings.nodeId.toString(),
    login_poll_hold_ms: sim.signin.settings.pollHoldMs,
    login_code_ttl_ms: sim.signin.settings.codeTtlMs,
  };
}

function dumpState(sim: Sim) {
  const w = sim.world;
  return {
    users: [...w.users.values()].map((u) => ({
      uid: u.uid,
      name: u.name,
      short_no: u.short_no,
      sex: u.sex,
      token: u.token,
      avatar_version: u.avatar_version,
      online: u.online,
      blacklist: [...u.blacklist],
      friends: [...(w.friends.get(u.uid) ?? new Map()).entries()].map(([uid, f]) => ({
        uid,
        ...f,
      })),
    })),
    friend_requests: w.friendRequests,
    groups: [...w.groups.values()].map((g) => ({
      group_no: g.group_no,
      name: g.name,
      notice: g.notice,
      owner: g.owner,
      forbidden: g.forbidden,
      disbanded: g.disbanded,
      avatar_version: g.avatar_version,
      members: [...g.members.values()],
      blacklist: [...g.blacklist],
    })),
    channels: [...w.channels.values()].map((c) => ({
      key: c.key,
      seq: c.seq,
      count: c.messages.length,
      pinned: [...c.pinned.keys()],
    })),
    conversations: Object.fromEntries(
      [...w.conversations.entries()].map(([uid, m]) => [uid, Object.fromEntries(m)]),
    ),
    links: [...sim.hub.links].map((l) => ({ id: l.id, uid: l.uid, connected: l.connected })),
    faults: sim.faults.dump(),
    settings: settingsAnswer(sim),
  };
}
