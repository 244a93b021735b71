import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { CMDContent } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { silentLogger } from "../../lib/log";
import { handleSystemCommand, type CommandDeps } from "./system_commands";

function deps(
  over: Partial<CommandDeps> = {},
): CommandDeps & Record<string, ReturnType<typeof vi.fn>> {
  const d = {
    fetchChannelInfo: vi.fn(),
    addTyping: vi.fn(),
    renewAvatarTag: vi.fn(),
    setConversationUnread: vi.fn(() => true),
    closeConversation: vi.fn(),
    addFriendRequest: vi.fn(),
    playSound: vi.fn(),
    syncContacts: vi.fn(),
    markFriendRequestAccepted: vi.fn(),
    syncMembers: vi.fn(),
    setOnline: vi.fn(() => true),
    syncConversationExtras: vi.fn(),
    syncReminders: vi.fn(),
    revokeLastMessage: vi.fn(() => true),
    notifyContacts: vi.fn(),
    now: () => 1700000000.5,
    logger: silentLogger,
    ...over,
  };
  return d as never;
}

function command(
  cmd: string,
  param?: unknown,
  channel = new Channel("g1", 2),
  from = "admin",
): Message {
  const m = new Message();
  const content = new CMDContent();
  content.cmd = cmd;
  content.param = param;
  m.content = content;
  m.channel = channel;
  m.fromUID = from;
  m.timestamp = 1700;
  return m;
}

const g = (id: string) => new Channel(id, 2);
const p = (id: string) => new Channel(id, 1);

describe("system commands", () => {
  // each command and the calls it makes (every other dependency stays untouched)
  it.each<[string, unknown, Record<string, unknown[][]>]>([
    ["channelUpdate", { channel_id: "g7", channel_type: 2 }, { fetchChannelInfo: [[g("g7")]] }],
    [
      "typing",
      { channel_id: "u1", channel_type: 1, from_uid: "u1", from_name: "Ann" },
      { addTyping: [[p("u1"), "u1", "Ann"]] },
    ],
    [
      "groupAvatarUpdate",
      { group_no: "g2" },
      { renewAvatarTag: [[g("g2")]], fetchChannelInfo: [[g("g2")]] },
    ],
    [
      "unreadClear",
      { channel_id: "g1", channel_type: 2, unread: 3 },
      { setConversationUnread: [[g("g1"), 3]] },
    ],
    [
      "unreadClear",
      { channel_id: "g1", channel_type: 2, unread: -2 },
      { setConversationUnread: [[g("g1"), 0]] },
    ],
    [
      "unreadClear",
      { channel_id: "g1", channel_type: 2 },
      { setConversationUnread: [[g("g1"), 0]] },
    ],
    [
      "conversationDeleted",
      { channel_id: "u9", channel_type: 1 },
      { closeConversation: [[p("u9")]] },
    ],
    [
      "friendRequest",
      { apply_uid: "u3", apply_name: "Cat", remark: "hi", token: "t" },
      {
        addFriendRequest: [[{ uid: "u3", name: "Cat", remark: "hi", token: "t", createdAt: 1700 }]],
        playSound: [[]],
      },
    ],
    [
      "friendAccept",
      { to_uid: "u4", from_uid: "u4" },
      { fetchChannelInfo: [[p("u4")]], syncContacts: [[]], markFriendRequestAccepted: [["u4"]] },
    ],
    ["friendAccept", { to_uid: "u4" }, { syncContacts: [[]], markFriendRequestAccepted: [["u4"]] }],
    ["friendAccept", { from_uid: "u4" }, {}],
    ["friendAccept", { to_uid: "", from_uid: "u4" }, {}],
    ["friendDeleted", {}, { syncContacts: [[]] }],
    ["memberUpdate", { group_no: "g5" }, { syncMembers: [[g("g5")]] }],
    ["onlineStatus", { uid: "u1", online: 1 }, { setOnline: [["u1", true, 1700000000.5]] }],
    ["onlineStatus", { uid: "u1", online: 0 }, { setOnline: [["u1", false, 1700000000.5]] }],
    ["syncConversationExtra", {}, { syncConversationExtras: [[]] }],
    ["syncReminders", {}, { syncReminders: [[]] }],
    ["messageRevoke", { message_id: "555" }, { revokeLastMessage: [[g("g1"), "555", "admin"]] }],
    ["userAvatarUpdate", { uid: "u6" }, { renewAvatarTag: [[p("u6")]], notifyContacts: [[]] }],
    ["somethingElse", {}, {}],
  ])("%s %j", (cmd, param, calls) => {
    const d = deps();
    handleSystemCommand(command(cmd, param), d);
    for (const [name, fn] of Object.entries(d)) {
      if (typeof fn !== "function" || !("mock" in fn)) continue;
      expect(fn.mock.calls, name).toEqual(calls[name] ?? []);
    }
  });

  it("an online change for an uncached person fetches the person instead", () => {
    const d = deps({ setOnline: vi.fn(() => false) });
    handleSystemCommand(command("onlineStatus", { uid: "u1", online: 1 }), d);
    expect(d.fetchChannelInfo).toHaveBeenCalledWith(p("u1"));
  });

  it("only command contents are handled", () => {
    const m = new Message();
    expect(handleSystemCommand(m, deps())).toBe(false);
  });
});
