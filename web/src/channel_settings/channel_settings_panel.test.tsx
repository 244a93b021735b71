// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import { ChannelInfo, Subscriber } from "../im/managers/channel_info";
import { Channel } from "../im/model/channel";
import { ok } from "../lib/result";
import { ChannelSetting } from "./ChannelSetting";
import { channelSettingTitle, type ChannelSettingPort } from "./channel_setting_vm";
import { imChannelSettingPort } from "./channel_setting_port.page";
import { appToasts } from "../ui/toast";
import { registerChannelSettingRows } from "./rows/register_rows.page";

function info(channel: Channel, title: string, org: Record<string, unknown> = {}): ChannelInfo {
  const i = new ChannelInfo();
  i.channel = channel;
  i.title = title;
  i.orgData = org;
  return i;
}

function member(uid: string, role = 0, status = 1): Subscriber {
  const m = new Subscriber();
  m.uid = uid;
  m.name = uid;
  m.role = role;
  m.status = status;
  return m;
}

/** The real registry and IM cache, without the service's fetches. */
function port(members: Subscriber[]): ChannelSettingPort {
  const real = imChannelSettingPort();
  return {
    ...real,
    im: {
      ...real.im,
      fetchChannelInfo: async () => ok(undefined),
      syncSubscribes: async () => ok(undefined),
      getSubscribes: () => members,
      loginUID: () => "u_alice",
    },
  };
}

beforeAll(() => registerChannelSettingRows());
afterEach(() => vi.restoreAllMocks());

describe("the panel's title", () => {
  it.each([
    ["group with member_count", new Channel("g", 2), { member_count: 12 }, 3, "聊天信息（12）"],
    ["group with member_count 0", new Channel("g", 2), { member_count: 0 }, 3, "聊天信息（3）"],
    ["customer service", new Channel("c", 3), { member_count: 5 }, 5, "聊天信息"],
  ])("%s", (_name, channel, org, loaded, title) => {
    expect(channelSettingTitle(channel, info(channel, "x", org), loaded)).toBe(title);
  });
});

describe("the 聊天信息 panel", () => {
  it("a refused switch goes back and shows the service's message", async () => {
    const group = new Channel("g_team", 2);
    REDAD.shared().channelManager.setChannleInfoForCache(info(group, "项目组", { save: 1 }));
    const put = vi
      .spyOn(RUZoz.apiClient, "put")
      .mockRejectedValue({ msg: "模拟的服务错误" } as never);
    const toasts: string[] = [];
    vi.spyOn(appToasts, "add").mockImplementation(({ title }) => {
      toasts.push(String(title));
      return "";
    });
    render(
      <ChannelSetting
        channel={group}
        onClose={() => {}}
        port={port([member("u_alice", 1), member("u_bob"), member("u_carol", 0, 2)])}
      />,
    );
    expect(await screen.findByRole("heading")).toHaveTextContent("聊天信息（2）");
    expect(screen.getByText("群聊名称")).toBeInTheDocument();
    expect(screen.getByText("删除并退出")).toBeInTheDocument();
    const mute = screen.getByRole("switch", { name: "消息免打扰" });
    expect(mute).not.toBeChecked();
    await act(async () => fireEvent.click(mute));
    expect(put).toHaveBeenCalledWith("groups/g_team/setting", { mute: 1 });
    await waitFor(() => expect(toasts).toEqual(["模拟的服务错误"]));
    await waitFor(() =>
      expect(screen.getByRole("switch", { name: "消息免打扰" })).not.toBeChecked(),
    );
    expect(REDAD.shared().channelManager.getChannelInfo(group)?.mute).toBe(false);
  });

  it("an accepted switch stays on", async () => {
    const group = new Channel("g_two", 2);
    REDAD.shared().channelManager.setChannleInfoForCache(info(group, "二群"));
    vi.spyOn(RUZoz.apiClient, "put").mockResolvedValue({} as never);
    render(<ChannelSetting channel={group} onClose={() => {}} port={port([member("u_alice")])} />);
    const top = await screen.findByRole("switch", { name: "聊天置顶" });
    await act(async () => fireEvent.click(top));
    await waitFor(() => expect(screen.getByRole("switch", { name: "聊天置顶" })).toBeChecked());
  });

  it("a person channel shows no group rows and the person alone", async () => {
    const person = new Channel("u_bob", 1);
    REDAD.shared().channelManager.setChannleInfoForCache(info(person, "Bob 鲍勃"));
    render(<ChannelSetting channel={person} onClose={() => {}} port={port([])} />);
    expect(await screen.findByRole("heading")).toHaveTextContent("聊天信息（1）");
    expect(screen.getByText("Bob 鲍勃")).toBeInTheDocument();
    expect(screen.queryByText("群聊名称")).toBeNull();
    expect(screen.queryByText("保存到通讯录")).toBeNull();
    expect(screen.queryByText("移除")).toBeNull();
    expect(screen.getByRole("switch", { name: "消息免打扰" })).toBeInTheDocument();
  });

  it("customer service: the title has no count and only the message search shows", async () => {
    const service = new Channel("cs_1", 3);
    REDAD.shared().channelManager.setChannleInfoForCache(info(service, "客服"));
    render(<ChannelSetting channel={service} onClose={() => {}} port={port([])} />);
    expect(await screen.findByRole("heading")).toHaveTextContent(/^聊天信息$/);
    expect(screen.getByText("查找聊天内容")).toBeInTheDocument();
    expect(screen.queryByRole("switch")).toBeNull();
    expect(screen.queryByTestId("members-grid")).toBeNull();
  });

  it("a plain member is told only managers rename the group; a spinner waits for the information", async () => {
    const unknown = new Channel("g_none", 2);
    const { unmount } = render(
      <ChannelSetting channel={unknown} onClose={() => {}} port={port([])} />,
    );
    expect(screen.getByRole("status")).toBeInTheDocument();
    unmount();

    const group = new Channel("g_plain", 2);
    REDAD.shared().channelManager.setChannleInfoForCache(info(group, "普通群"));
    const toasts: string[] = [];
    vi.spyOn(appToasts, "add").mockImplementation(({ title }) => {
      toasts.push(String(title));
      return "";
    });
    render(<ChannelSetting channel={group} onClose={() => {}} port={port([member("u_alice")])} />);
    fireEvent.click(await screen.findByText("群聊名称"));
    expect(toasts).toEqual(["只有管理者才能修改群名字"]);
  });
});
