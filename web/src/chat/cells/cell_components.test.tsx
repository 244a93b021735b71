// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { AvatarCache } from "../../services/avatar/avatar_cache";
import { MessageWrap } from "../../data/message_wrap";
import type { WrapContext } from "../../data/wrap_context";
import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import {
  MessageContentManager,
  registerAppContents,
  registerBuiltinContents,
} from "../../im/model/content_manager";
import { MergeforwardContent } from "../../im/model/contents/merge_forward";
import { Message } from "../../im/model/message";
import { MessageStatus } from "../../im/model/message_status";
import { TypingContent } from "../../services/typing/typing_content";
import type { CellContext } from "./cell_context";
import { createCellFactory } from "./cell_factory";
import { VideoSources } from "./media/video_sources";
import { VoiceClips } from "./media/voice_playback";
import fixtures from "./testing/contents.json";

const registry = new MessageContentManager();
registerBuiltinContents(registry);
registerAppContents(registry);

const people: Record<string, string> = { me: "Me", u1: "Ann", peer: "Peter" };
const personInfo = (uid: string) => {
  const title = people[uid];
  if (!title) return undefined;
  const info = new ChannelInfo();
  info.channel = new Channel(uid, 1);
  info.title = title;
  return info;
};

const wrapContext: WrapContext = {
  loginUID: () => "me",
  channelInfo: (c) => personInfo(c.channelID),
  imageURL: (p) => p,
  avatarTag: () => "",
  avatarChannel: () => "",
};

function wrap(json: Record<string, unknown>, over: Partial<Message> = {}): MessageWrap {
  const m = new Message();
  m.channel = new Channel("g1", 2);
  m.fromUID = "peer";
  m.clientMsgNo = "c1";
  m.messageID = "1";
  m.messageSeq = 1;
  m.timestamp = new Date(2024, 2, 7, 9, 5, 4).getTime() / 1000;
  const content = registry.getMessageContent(Number(json.type));
  content.decodeObject(json as never, registry);
  m.content = content;
  Object.assign(m, over);
  return new MessageWrap(m, undefined, wrapContext);
}

function context(over: Partial<CellContext> = {}): CellContext {
  return {
    selfUid: () => "me",
    editOn: () => false,
    checkeMessage: vi.fn(),
    onTapAvatar: vi.fn(),
    showContextMenus: vi.fn(),
    resendMessage: vi.fn(),
    locateMessage: vi.fn(),
    showUser: vi.fn(),
    personInfo,
    requestPersonInfo: vi.fn(),
    onChannelInfo: () => () => {},
    localFileURL: (p) => `varnik-file://${p}`,
    // like the data source: service paths join its address, http(s) addresses stay
    imageURL: (p) => (/^https?:\/\//.test(p) ? p : `https://chat.example/${p}`),
    openExternal: vi.fn(),
    confirm: vi.fn(async () => true),
    toast: vi.fn(),
    ...over,
  };
}

const queue = { enqueue: vi.fn(), cancel: vi.fn() };
const played: unknown[] = [];
const fetchJSON = vi.fn(async (url: string) => ({ from: url }));
const openInvitation = vi.fn();
const openCard = vi.fn();
const openRecords = vi.fn<(list: ReactNode) => void>();
const fetchVideo = vi.fn(async () => "AAEC");
const cellFor = createCellFactory({
  image: { queue, jobFor: (m) => ({ messageId: m.messageID }), openViewer: vi.fn() },
  openCard,
  openInvitation,
  openRecords,
  voice: new VoiceClips({
    fetchBase64: async () => "",
    fileURL: (p) => p,
    createPlayer: () => {
      throw new Error("no player in tests");
    },
    toast: () => {},
    setInterval: () => 0,
    clearInterval: () => {},
  }),
  videos: new VideoSources({
    fetchBase64: fetchVideo,
    fileURL: (p) => p,
    createObjectURL: () => "blob:video",
    revokeObjectURL: () => {},
  }),
  sticker: {
    serviceOrigin: "https://chat.example",
    fetchJSON,
    player: {
      play: (_el, data) => {
        played.push(data);
        return () => {};
      },
    },
  },
});

function show(message: MessageWrap, ctx = context()) {
  const Cell = cellFor(message);
  if (!Cell) throw new Error("no cell");
  return render(<Cell message={message} context={ctx} />);
}

describe("cells by content type", () => {
  it("text: parts as text, links opened outside, markup never interpreted, trail after it", () => {
    const ctx = context();
    const { container } = show(wrap(fixtures.text), ctx);
    expect(container.textContent).toContain("hello <b>world</b>");
    expect(container.querySelector("b")).toBeNull();
    fireEvent.click(screen.getByText("www.example.com/a?b=1"));
    expect(ctx.openExternal).toHaveBeenCalledWith("http://www.example.com/a?b=1");
    expect(screen.getByText("😀")).toHaveStyle({ fontSize: "1.1em" });
    expect(container.textContent).toContain("09:05:04");
    expect(screen.getByText("Peter")).toBeInTheDocument();
  });

  it("image: without a picture, a reserved box of the scaled size", () => {
    const { container } = show(wrap(fixtures.image));
    const box = container.querySelector("[style*='width: 420px']");
    expect(box).toHaveStyle({ width: "420px", height: "105px" });
  });

  it("image: a local thumbnail is shown and nothing is queued", () => {
    const message = wrap(fixtures.image);
    (message as { thumbPath: string | undefined }).thumbPath = "/t/a.jpg";
    const { container } = show(message);
    expect(container.querySelector("img[src='varnik-file:///t/a.jpg']")).not.toBeNull();
  });

  it("gif: scaled into 150 × 150", () => {
    const { container } = show(wrap(fixtures.gif));
    expect(container.querySelector("img[src*='a.gif']")).toHaveStyle({
      width: "150px",
      height: "75px",
    });
  });

  it("location: opens the map page with the point encoded", () => {
    const ctx = context();
    show(wrap(fixtures.location), ctx);
    fireEvent.click(screen.getByText("天安门"));
    const url = new URL(vi.mocked(ctx.openExternal).mock.calls[0]?.[0] ?? "");
    expect(url.protocol).toBe("https:");
    expect(url.searchParams.get("address")).toBe("北京市东城区");
  });

  it("card: name and footer; a click opens the person's card from this conversation", () => {
    show(wrap(fixtures.card));
    expect(screen.getByText("Carol")).toBeInTheDocument();
    expect(screen.getByText("个人名片")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Carol"));
    const [uid, channel, vercode] = openCard.mock.calls[0] ?? [];
    expect([uid, (channel as Channel).getChannelKey(), vercode]).toEqual([
      "u9",
      "g1-2",
      fixtures.card.vercode,
    ]);
  });

  it.each([
    ["screenshot", "Ann在聊天中截屏了"],
    ["signal", "此消息已采用端对端加密，web端无法解密，请在手机端查看"],
    ["transfer", "[此消息不支持查看，请至手机端查看详情(10)]"],
    ["flame", "[此消息为阅后即焚消息，请在手机端查看]"],
    ["gameUnknown", "请升级客户端到最新版本（issue.rewound）"],
  ] as const)("%s shows %s", (name, text) => {
    show(wrap(fixtures[name]));
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it("game: settlement rows follow the enum", () => {
    show(wrap(fixtures.game));
    expect(screen.getByText("结算")).toBeInTheDocument();
    expect(screen.getByText("赢")).toBeInTheDocument();
  });

  it("system: placeholders filled with names, drawn as text", () => {
    const { container } = show(wrap(fixtures.system));
    expect(container.textContent).toBe("Ann邀请<i>Bob</i>加入群聊");
    expect(container.querySelector("i")).toBeNull();
  });

  it("voice: the waveform bars and the clip length", () => {
    const { container } = show(wrap(fixtures.voice));
    expect(screen.getByText("01:02")).toBeInTheDocument();
    expect(container.querySelectorAll("svg rect").length).toBeGreaterThan(0);
  });

  it("video: scaled into 380 × 380 with the time left; its source fetched when played, once", async () => {
    const { container } = show(wrap(fixtures.video));
    expect(screen.getByText("01:15")).toBeInTheDocument();
    const video = () => container.querySelector("video");
    expect(video()?.parentElement).toHaveStyle({ height: "380px" });
    expect(video()).not.toHaveAttribute("src");
    expect(fetchVideo).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "播放" }));
    await waitFor(() => expect(video()).toHaveAttribute("src", "blob:video"));
    expect(video()?.autoplay).toBe(true);
    expect(screen.queryByRole("button", { name: "播放" })).toBeNull();
    cleanup();
    // another row of the same clip shows it from the cache at once
    const again = show(wrap(fixtures.video)).container;
    await waitFor(() => expect(again.querySelector("video")).toHaveAttribute("src", "blob:video"));
    expect(fetchVideo).toHaveBeenCalledTimes(1);
  });

  it("sticker: played from the chat service only", async () => {
    show(wrap(fixtures.sticker));
    expect(screen.getByText("加载中...")).toBeInTheDocument();
    await waitFor(() => expect(played).toHaveLength(1));
    expect(fetchJSON).toHaveBeenCalledWith("https://chat.example/file/sticker/ok.json");
    show(wrap(fixtures.stickerElsewhere));
    expect(await screen.findByText("[贴图加载失败]")).toBeInTheDocument();
    expect(fetchJSON).toHaveBeenCalledTimes(1);
  });

  it("organisation invitation: who invites to what, opening the dialog", () => {
    show(wrap(fixtures.joinOrganization));
    fireEvent.click(screen.getByText("Ann 邀请加入 Acme"));
    expect(openInvitation).toHaveBeenCalledWith("o1", "u1", "k1");
    expect(screen.getByText("加入组织")).toBeInTheDocument();
  });

  it("merged forward: titled by the people, four records with their authors", () => {
    show(wrap(fixtures.mergeForward));
    expect(screen.getByText("Ann、Peter的聊天记录")).toBeInTheDocument();
    expect(screen.getByText("Ann： hi")).toBeInTheDocument();
    expect(screen.getByText("： [未知消息]")).toBeInTheDocument();
    expect(screen.getByText("聊天记录")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Ann、Peter的聊天记录"));
    const list = render(<>{openRecords.mock.calls[0]?.[0]}</>);
    expect(list.container.textContent).toContain("Ann、Peter的聊天记录");
    expect(list.container.textContent).toContain("hi");
  });

  describe("a word the conversation hides is hidden where the message carries it too", () => {
    const mask = (text: string) => text.replaceAll("bad", "***");
    const quoting = (payload: Record<string, unknown>) => ({
      type: 1,
      content: "what?",
      reply: { message_id: "9", message_seq: 9, from_uid: "u1", from_name: "Ann", payload },
    });
    const forwarding = {
      ...fixtures.mergeForward,
      msgs: [
        {
          message_id: 1,
          from_uid: "u1",
          timestamp: 1700000000,
          payload: { type: 1, content: "so bad" },
        },
      ],
    };
    it.each([
      {
        name: "a quoted text",
        json: quoting({ type: 1, content: "so bad" }),
        records: false,
        shown: "so ***",
        written: "so bad",
      },
      {
        name: "a quote of something else keeps its digest",
        json: quoting({ type: 3, url: "bad.gif" }),
        records: false,
        shown: "[动图]",
        written: "[动图]",
      },
      {
        name: "a forwarded record on the card",
        json: forwarding,
        records: false,
        shown: "Ann： so ***",
        written: "so bad",
      },
      {
        name: "a forwarded record in the list",
        json: forwarding,
        records: true,
        shown: "so ***",
        written: "so bad",
      },
    ])("$name", ({ json, records, shown, written }) => {
      const message = wrap(json);
      message.maskText(mask);
      openRecords.mockClear();
      const { container } = show(message);
      let text = container.textContent ?? "";
      if (records) {
        fireEvent.click(screen.getByTestId("merge-forward-card"));
        text = render(<>{openRecords.mock.calls[0]?.[0]}</>).container.textContent ?? "";
      }
      expect(text).toContain(shown);
      expect(text).not.toContain("bad");
      // the message keeps what was written: forwards and quotes of it carry the word
      const content = message.content;
      const carried =
        content instanceof MergeforwardContent ? content.msgs[0]?.content : content.reply?.content;
      expect(carried?.conversationDigest).toBe(written);
    });
  });

  it.each(["text", "card", "mergeForward"] as const)(
    "%s: the sender's avatar comes from the avatar cache, never the remote address",
    async (name) => {
      const resolve = vi
        .spyOn(AvatarCache.shared, "resolve")
        .mockResolvedValue("varnik-file:///a.jpg");
      const message = wrap(fixtures[name]);
      const { container } = show(message);
      await waitFor(() =>
        expect(container.querySelector("img[src='varnik-file:///a.jpg']")).not.toBeNull(),
      );
      expect(resolve.mock.calls.map(([channel]) => channel.channelID)).toContain(message.fromUID);
      expect(
        [...container.querySelectorAll("img")]
          .map((img) => img.src)
          .filter((src) => src.includes("avatar")),
      ).toEqual([]);
      resolve.mockRestore();
    },
  );

  it("typing: three dots in the typer's frame", () => {
    const m = wrap(fixtures.text);
    m.message.content = new TypingContent("peer", "Peter");
    show(m);
    expect(screen.getByRole("status", { name: "正在输入" }).children).toHaveLength(3);
  });
});

describe("states", () => {
  it("a revoked message shows the revoke notice", () => {
    const message = wrap(fixtures.text);
    message.revoke = true;
    message.revoker = "peer";
    show(message);
    expect(screen.getByText("Peter撤回了一条消息")).toBeInTheDocument();
  });

  it("a failed own message shows the failure icon and reason, and resends on confirmation", async () => {
    const message = wrap(fixtures.text, { fromUID: "me", status: MessageStatus.Fail });
    message.reasonCode = 4;
    const ctx = context();
    const { container } = show(message, ctx);
    expect(screen.getByText("你已被禁言或全员禁言")).toBeInTheDocument();
    expect(container.querySelector("[data-mark='none']")).not.toBeNull();
    fireEvent.click(screen.getByLabelText("发送失败"));
    expect(ctx.confirm).toHaveBeenCalledWith("是否重新发送？");
    await waitFor(() => expect(ctx.resendMessage).toHaveBeenCalledWith(message));
  });

  it("an own message read by 3 shows a double tick and 3", () => {
    const message = wrap(fixtures.text, { fromUID: "me" });
    message.readedCount = 3;
    const { container } = show(message);
    expect(container.querySelector("[data-mark='read']")).toHaveTextContent("3");
  });
});
