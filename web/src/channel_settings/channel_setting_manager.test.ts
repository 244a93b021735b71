import { describe, expect, it, vi } from "vitest";
import { ChannelInfo } from "../im/managers/channel_info";
import { Channel } from "../im/model/channel";
import type { ChannelSwitch } from "../services/datasource/held_switches";
import { ChannelSettingManager, type ChannelSettingEnv } from "./channel_setting_manager";

function setup(refuse: boolean) {
  const group = new Channel("g1", 2);
  const info = new ChannelInfo();
  info.channel = group;
  info.title = "项目组";
  info.mute = false;
  info.top = true;
  info.orgData = { save: 0, remark: "旧备注", displayName: "旧备注" };
  const shown: unknown[] = [];
  const kept: unknown[] = [];
  const env: ChannelSettingEnv = {
    put: vi.fn(() => (refuse ? Promise.reject({ msg: "服务拒绝了" }) : Promise.resolve({}))),
    channelInfo: () => info,
    notifyChannelInfo: (i) => shown.push([i.mute, i.top, i.orgData.save, i.orgData.remark]),
    keepChannelInfo: (i) => kept.push([i.mute, i.top, i.orgData.save, i.orgData.remark]),
    holdSwitch: () => () => {},
    toastError: vi.fn(),
  };
  return { manager: new ChannelSettingManager(env), env, info, group, shown, kept };
}

describe("ChannelSettingManager", () => {
  it.each([
    [
      "mute",
      (m: ChannelSettingManager, c: Channel) => m.mute(true, c),
      { mute: 1 },
      [true, true, 0, "旧备注"],
    ],
    [
      "top",
      (m: ChannelSettingManager, c: Channel) => m.top(false, c),
      { top: 0 },
      [false, false, 0, "旧备注"],
    ],
    [
      "save",
      (m: ChannelSettingManager, c: Channel) => m.save(true, c),
      { save: 1 },
      [false, true, 1, "旧备注"],
    ],
    [
      "remark",
      (m: ChannelSettingManager, c: Channel) => m.remark("新", c),
      { remark: "新" },
      [false, true, 0, "新"],
    ],
  ] as const)(
    "%s: shown at once, sent, and undone with the service's message when refused",
    async (_name, run, body, optimistic) => {
      const ok = setup(false);
      await run(ok.manager, ok.group);
      expect(ok.env.put).toHaveBeenCalledWith("groups/g1/setting", body);
      expect(ok.shown).toEqual([optimistic]);
      // the store keeps what is shown, at once
      expect(ok.kept).toEqual(ok.shown);
      expect(ok.env.toastError).not.toHaveBeenCalled();

      const refused = setup(true);
      await expect(run(refused.manager, refused.group)).resolves.toBeUndefined();
      expect(refused.shown).toEqual([optimistic, [false, true, 0, "旧备注"]]);
      expect(refused.kept).toEqual(refused.shown);
      expect(refused.info.orgData.displayName).toBe("旧备注");
      expect(refused.env.toastError).toHaveBeenCalledWith("服务拒绝了");
    },
  );

  it("flags not shown in lists are only sent; persons use their own address; others send nothing", async () => {
    const { manager, env, shown, kept } = setup(true);
    await manager.forbiddenAddFriend(true, new Channel("g1", 2));
    expect(env.put).toHaveBeenCalledWith("groups/g1/setting", { forbidden_add_friend: 1 });
    expect(shown).toEqual([]);
    expect(kept).toEqual([]);
    expect(env.toastError).toHaveBeenCalledWith("服务拒绝了");

    await manager.receipt(true, new Channel("u/1", 1));
    expect(env.put).toHaveBeenLastCalledWith("users/u%2F1/setting", { receipt: 1 });

    const calls = vi.mocked(env.put).mock.calls.length;
    await manager.mute(true, new Channel("cs", 3));
    expect(vi.mocked(env.put).mock.calls.length).toBe(calls);
  });

  it.each([
    ["taken", false, [true]],
    ["refused", true, [false]],
  ])(
    "the switch is held until its request is %s; a refusal undoes it on the information cached then",
    async (_, refuse, ends) => {
      const { manager, env, info, group } = setup(refuse);
      const held: { field: string; value: unknown }[] = [];
      const ended: boolean[] = [];
      let change: ChannelSwitch | undefined;
      env.holdSwitch = (_channel, c) => {
        change = c;
        held.push({ field: c.field, value: c.value });
        return (kept) => ended.push(kept);
      };
      // while the PUT is out, an answer made before the switch replaces the cached information,
      // the switch put on it again
      const answered = new ChannelInfo();
      answered.channel = group;
      let cached = info;
      env.channelInfo = () => cached;
      env.put = vi.fn(async () => {
        change?.apply(answered);
        cached = answered;
        if (refuse) throw new Error("服务拒绝了");
        return {};
      });
      await manager.mute(true, group);
      expect(held).toEqual([{ field: "mute", value: 1 }]);
      expect(ended).toEqual(ends);
      expect(answered.mute).toBe(!refuse);
    },
  );
});

describe("ChannelSettingManager: switches of one field in a row", () => {
  // each case: the values switched in order, then which requests the service refuses, and the
  // order their answers come in (indexes into the switches)
  it.each([
    ["on, off; both refused", [1, 0], [true, true], [0, 1], false],
    ["on, off; both refused, the later first", [1, 0], [true, true], [1, 0], false],
    ["on, off; the later refused", [1, 0], [false, true], [0, 1], true],
    ["on, off; the first refused", [1, 0], [true, false], [0, 1], false],
    [
      "on, off, on; the first refused while the others are out",
      [1, 0, 1],
      [true, false, false],
      [0, 1, 2],
      true,
    ],
    ["on, off, on; the last refused", [1, 0, 1], [false, false, true], [2, 0, 1], false],
    ["on, off, on; all refused", [1, 0, 1], [true, true, true], [0, 1, 2], false],
  ] as const)(
    "%s: the mute shown and kept at the end is the service's",
    async (_name, values, refused, answerOrder, expected) => {
      const { manager, env, info, group, kept } = setup(false);
      const ends: { resolve: () => void; reject: () => void }[] = [];
      env.put = vi.fn(
        () =>
          new Promise<unknown>((resolve, reject) => {
            ends.push({ resolve: () => resolve({}), reject: () => reject({ msg: "网络错误" }) });
          }),
      );
      const done = values.map((v) => manager.mute(v === 1, group));
      for (const at of answerOrder) {
        const end = ends[at];
        if (refused[at]) end?.reject();
        else end?.resolve();
        await done[at];
      }
      await Promise.all(done);
      expect(info.mute).toBe(expected);
      expect((kept.at(-1) as unknown[] | undefined)?.[0]).toBe(expected);
    },
  );
});

describe("ChannelSettingManager: the switch held against answers made before it", () => {
  it.each([
    [
      "mute",
      (m: ChannelSettingManager, c: Channel) => m.mute(true, c),
      (i: ChannelInfo): void => {
        i.mute = false;
      },
      (i: ChannelInfo): unknown => i.mute,
      false,
    ],
    [
      "top",
      (m: ChannelSettingManager, c: Channel) => m.top(false, c),
      (i: ChannelInfo): void => {
        i.top = true;
      },
      (i: ChannelInfo): unknown => i.top,
      true,
    ],
    [
      "remark",
      (m: ChannelSettingManager, c: Channel) => m.remark("新", c),
      (i: ChannelInfo): void => {
        i.orgData = { remark: "手机上改的" };
      },
      (i: ChannelInfo): unknown => i.orgData.displayName,
      "手机上改的",
    ],
    [
      "save",
      (m: ChannelSettingManager, c: Channel) => m.save(true, c),
      (i: ChannelInfo): void => {
        i.orgData = { save: 0 };
      },
      (i: ChannelInfo): unknown => i.orgData.save,
      0,
    ],
  ] as const)(
    "%s: a later word of the service, taken from an answer, is put on an older answer instead of the switch",
    async (_, run, word, read, expected) => {
      const { manager, env, group } = setup(false);
      let change: ChannelSwitch | undefined;
      env.holdSwitch = (_channel, c) => {
        change = c;
        return () => {};
      };
      await run(manager, group);
      const later = new ChannelInfo();
      later.channel = group;
      word(later);
      const older = new ChannelInfo();
      older.channel = group;
      change?.valueOf(later)?.apply(older);
      expect(read(older)).toBe(expected);
    },
  );
});
