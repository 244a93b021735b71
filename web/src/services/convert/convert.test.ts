import { describe, expect, it } from "vitest";
import { ChannelInfo } from "../../im/managers/channel_info";
import { MessageText } from "../../im/model/contents/basic";
import { UnknownContent } from "../../im/model/contents/unknown";
import { parseJSON } from "../../lib/json";
import { FakeIm } from "../../im/testing/fake_port";
import { Convert, decimalId } from "./convert";

const convert = new Convert(new FakeIm());

/** A REST body read as the REST client reads it: integers past 2^53 stay exact. */
function rest(text: string): Record<string, unknown> {
  const parsed = parseJSON(text);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.value as Record<string, unknown>;
}

describe("decimalId", () => {
  it.each([
    [rest('{"v":18446744073709551615}').v, "18446744073709551615"],
    [rest('{"v":9007199254740993}').v, "9007199254740993"],
    [12, "12"],
    ["123456789012345678901", "123456789012345678901"],
    [undefined, ""],
    ["", ""],
    ["x", ""],
  ])("%s -> %s", (value, text) => {
    expect(decimalId(value)).toBe(text);
  });
});

describe("Convert", () => {
  it("toMessage keeps ids above 2^53 exact and decodes the payload", () => {
    const m = convert.toMessage(
      rest(
        '{"message_id":9007199254740993,"message_seq":4,"client_msg_no":"c","from_uid":"u","channel_id":"g","channel_type":2,"timestamp":9,"header":{"red_dot":1},"setting":128,"revoke":1,"client_seq":3,"payload":{"type":1,"content":"hi"}}',
      ),
    );
    expect([m.messageID, m.messageSeq, m.clientMsgNo, m.fromUID, m.timestamp, m.clientSeq]).toEqual(
      ["9007199254740993", 4, "c", "u", 9, 3],
    );
    expect(m.channel.getChannelKey()).toBe("g-2");
    expect(m.header.reddot).toBe(true);
    expect(m.setting.receiptEnabled).toBe(true);
    expect(m.remoteExtra.revoke).toBe(true);
    expect((m.content as MessageText).content).toBe("hi");
  });

  it("message_idstr wins; no payload gives type 0; message_extra replaces the revoke flag", () => {
    const m = convert.toMessage(
      rest(
        '{"message_idstr":"42","message_id":1,"revoke":1,"is_deleted":1,"message_extra":{"message_id":18446744073709551615,"revoke":0,"readed":1,"readed_at":1700000000000,"readed_count":2,"content_edit":{"type":1,"content":"edited"}}}',
      ),
    );
    expect(m.messageID).toBe("42");
    expect(m.content).toBeInstanceOf(UnknownContent);
    expect(m.isDeleted).toBe(true);
    expect(m.remoteExtra.revoke).toBe(false);
    expect(m.remoteExtra.messageID).toBe("18446744073709551615");
    expect(m.remoteExtra.readedAt?.getTime()).toBe(1_700_000_000_000);
    expect(m.remoteExtra.readedCount).toBe(2);
    expect(m.remoteExtra.isEdit).toBe(true);
    expect((m.remoteExtra.contentEdit as MessageText).content).toBe("edited");
  });

  it("toConversation fills defaults and reads the last message and extra", () => {
    const empty = convert.toConversation(rest('{"channel_id":"u","channel_type":1,"recents":[]}'));
    expect([empty.unread, empty.timestamp, empty.lastMessage]).toEqual([0, 0, undefined]);
    const c = convert.toConversation(
      rest(
        '{"channel_id":"g","channel_type":2,"unread":3,"timestamp":8,"stick":1,"recents":[{"message_id":5,"payload":{"type":1,"content":"x"}}],"extra":{"browse_to":4,"draft":"d","version":6}}',
      ),
    );
    expect([c.unread, c.timestamp, c.extra.top, c.lastMessage?.messageID]).toEqual([3, 8, 1, "5"]);
    expect([c.remoteExtra.browseTo, c.remoteExtra.draft, c.remoteExtra.version]).toEqual([
      4,
      "d",
      6,
    ]);
  });

  it("toReminder", () => {
    const r = convert.toReminder(
      rest(
        '{"id":7,"channel_id":"g","channel_type":2,"message_id":18446744073709551615,"message_seq":3,"reminder_type":1,"text":"@我","is_locate":1,"version":9,"done":0}',
      ),
    );
    expect([
      r.reminderID,
      r.messageID,
      r.messageSeq,
      r.reminderType,
      r.isLocate,
      r.version,
      r.done,
    ]).toEqual([7, "18446744073709551615", 3, 1, true, 9, false]);
  });

  it.each([
    [
      { uid: "u1", name: "张三", logo: "", category: "visitor" },
      "users/u1/avatar",
      "张三",
      "./identity_icon/visitor.png",
    ],
    [
      { uid: "u1", name: "张三", remark: "老张", logo: "a.png", category: "system" },
      "a.png",
      "老张",
      "./identity_icon/official.png",
    ],
  ])("userToChannelInfo %#", (user, logo, displayName, icon) => {
    const info: ChannelInfo = convert.userToChannelInfo(user);
    expect([info.channel.channelID, info.channel.channelType, info.logo]).toEqual(["u1", 1, logo]);
    expect(info.orgData.displayName).toBe(displayName);
    expect(info.orgData.identityIcon).toBe(icon);
  });

  it("groupToChannelInfo adds the group fields and the default avatar path", () => {
    const info = convert.groupToChannelInfo({
      group_no: "g1",
      name: "群",
      mute: 1,
      forbidden: 1,
      forbidden_add_friend: 1,
      extra: { k: "v" },
    });
    expect([info.channel.getChannelKey(), info.logo, info.mute, info.title]).toEqual([
      "g1-2",
      "groups/g1/avatar",
      true,
      "群",
    ]);
    expect(info.orgData).toMatchObject({
      k: "v",
      forbidden: 1,
      forbiddenAddFriend: 1,
      displayName: "群",
    });
  });
});
