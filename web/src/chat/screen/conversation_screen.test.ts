import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { ChannelInfo } from "../../im/managers/channel_info";
import { MessageRedPacket, MessageText } from "../../im/model/contents/basic";
import { MessageStatus } from "../../im/model/message_status";
import type { MessageWrap } from "../../data/message_wrap";
import type { ConversationVMDeps } from "../view_model/ports";
import { ackPacket, channel, makeDeps, msg, PEER, SELF } from "../view_model/testing/fake_deps";
import { Mention, Reply } from "../../im/model/message_content";
import type { MessageInputContext } from "./conversation_context";
import { ConversationScreen, type ScreenDeps } from "./conversation_screen";
import { DROP_REFUSED } from "./screen_logic";
import { ENVELOPE_POSTED, ENVELOPE_SENDING } from "./envelope_resend";

function input(text = ""): MessageInputContext & { value: string; mentions: string[] } {
  const box = {
    value: text,
    mentions: [] as string[],
    insertText: (t: string) => {
      box.value += t;
    },
    addMention: (uid: string, name: string) => {
      box.mentions.push(`${uid}:${name}`);
    },
    focus: vi.fn(),
    text: () => box.value,
  };
  return box;
}

function setup(options: { lastSeq?: number; unread?: number; draft?: string } = {}) {
  const fake = makeDeps({ lastSeq: options.lastSeq ?? 40, unread: options.unread ?? 0 });
  const conversation = fake.conversation();
  if (options.draft && conversation) conversation.remoteExtra.draft = options.draft;
  const titles = new Map([[PEER, "Bob 鲍勃"]]);
  let open: Channel | undefined;
  const deps: ScreenDeps = {
    vm: fake.deps as unknown as ConversationVMDeps<MessageWrap>,
    selfUid: () => SELF,
    personInfo: (uid) => {
      const title = titles.get(uid);
      if (!title) return undefined;
      const info = new ChannelInfo();
      info.title = title;
      return info;
    },
    channelInfo: () => undefined,
    requestPersonInfo: vi.fn(),
    onChannelInfo: () => () => {},
    avatarURL: (uid) => uid,
    localFileURL: (p) => p,
    imageURL: (p) => p,
    openExternal: vi.fn(),
    openUserCard: vi.fn(),
    pickConversations: vi.fn(async () => []),
    addReceiptMessages: vi.fn(),
    notifyConversationUpdate: vi.fn(),
    postConversationExtra: vi.fn(async () => {}),
    setOpenChannel: vi.fn((c: Channel | undefined) => void (open = c)),
    openChannel: () => open,
    onPageUnload: () => () => {},
    later: (fn, ms) => void setTimeout(fn, ms),
  };
  const screen = new ConversationScreen(channel, deps);
  const toasts: string[] = [];
  screen.setUI({ toast: (t) => toasts.push(t), confirm: async () => true });
  return { fake, deps, screen, toasts };
}

/** Pending promises and the render microtasks, with the timers faked. */
async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(0);
}

function wraps(screen: ConversationScreen) {
  return screen.vm().messages;
}

describe("the conversation screen", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  it("repaints in the microtask of the view-model's change", async () => {
    const { screen } = setup();
    screen.didMount();
    await settle();
    const renders: (() => void)[] = [];
    screen.listen(() => renders.push(() => {}));
    screen.vm().notifyListener();
    await Promise.resolve();
    expect(renders).toHaveLength(1);
  });

  it("opens as the open channel with the draft in the input, and writes both back on leaving", async () => {
    const { screen, deps, fake } = setup({ lastSeq: 40, unread: 3, draft: "上次没写完" });
    const box = input();
    screen.setInput(box);
    screen.didMount();
    await settle();
    expect(deps.setOpenChannel).toHaveBeenCalledWith(channel);
    expect(box.value).toBe("上次没写完");

    box.value = "新的草稿";
    screen.onVisibleRangeChange(5, 9); // rows of sequences 16..20, the newest not shown
    screen.didUnMount();
    expect(deps.setOpenChannel).toHaveBeenLastCalledWith(undefined);
    expect(deps.postConversationExtra).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.deps.provider.markConversationUnread).toHaveBeenCalled();
    expect(deps.postConversationExtra).toHaveBeenCalledWith(channel, {
      browse_to: 0,
      keep_offset_y: 0,
      draft: "新的草稿",
      keep_message_seq: 16,
    });
    expect(deps.setOpenChannel).toHaveBeenLastCalledWith(undefined);
  });

  it("keeps the draft for an input drawn after the rows: given to it late, kept when left before it", async () => {
    const late = setup({ draft: "上次没写完" });
    late.screen.didMount();
    await settle();
    const box = input();
    late.screen.setInput(box);
    expect(box.value).toBe("上次没写完");

    const never = setup({ draft: "上次没写完" });
    never.screen.didMount();
    await settle();
    never.screen.didUnMount();
    await vi.advanceTimersByTimeAsync(500);
    expect(never.deps.postConversationExtra).toHaveBeenCalledWith(
      channel,
      expect.objectContaining({ draft: "上次没写完" }),
    );
  });

  it("leaves the open channel to the conversation opened instead, and does not set it twice", async () => {
    const { screen, deps } = setup();
    deps.setOpenChannel(channel); // the opening sets it before the screen mounts
    vi.mocked(deps.setOpenChannel).mockClear();
    screen.didMount();
    await settle();
    expect(deps.setOpenChannel).not.toHaveBeenCalled();
    const other = new Channel("u_other", 1);
    deps.setOpenChannel(other);
    screen.didUnMount();
    expect(deps.openChannel()).toBe(other);
  });

  it("raises the reading position from the visible range and counts again 300 ms after", async () => {
    const { screen, fake } = setup({ lastSeq: 40, unread: 10 });
    screen.didMount();
    await settle();
    const vm = screen.vm();
    vm.queryAtBottom = () => false;
    expect(vm.browseToMessageSeq).toBe(30);
    const refresh = vi.spyOn(vm, "refreshNewMsgCount");
    screen.onVisibleRangeChange(20, 24); // bottom row: sequence 35
    screen.onVisibleRangeChange(21, 25);
    expect(vm.browseToMessageSeq).toBe(36);
    await vi.advanceTimersByTimeAsync(299);
    expect(refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(vm.unreadCount).toBe(4);
    screen.didUnMount();
    void fake;
  });

  it("sends the input's text with the reply record and clears the reply target", async () => {
    const { screen, fake } = setup();
    screen.didMount();
    await settle();
    const target = wraps(screen)[3] as MessageWrap;
    const box = input();
    screen.setInput(box);
    screen.reply(target, 1);
    expect(box.mentions).toEqual([`${PEER}:Bob 鲍勃`]);
    await vi.advanceTimersByTimeAsync(50);
    expect(box.focus).toHaveBeenCalled();
    expect(screen.vm().currentReplyMessage).toBe(target);

    await screen.sendFromInput({ text: "收到", mention: { all: false, uids: [PEER] } });
    const sent = vi.mocked(fake.im.send).mock.calls[0]?.[0] as MessageText;
    expect(sent.content).toBe("收到");
    expect(sent.mention?.uids).toEqual([PEER]);
    expect(sent.reply?.messageSeq).toBe(target.messageSeq);
    expect(sent.reply?.fromName).toBe("Bob 鲍勃");
    expect(screen.vm().currentReplyMessage).toBeUndefined();
    screen.didUnMount();
  });

  it("adds no mention when replying to one's own message", async () => {
    const { screen } = setup();
    screen.didMount();
    await settle();
    const own = await screen.sendMessage(new MessageText("mine"));
    const wrap = wraps(screen).find((w) => w.clientMsgNo === own.clientMsgNo) as MessageWrap;
    const box = input();
    screen.setInput(box);
    screen.reply(wrap, 1);
    expect(box.mentions).toEqual([]);
    screen.didUnMount();
  });

  describe("what comes before the input has mounted waits for it", () => {
    it.each([
      {
        name: "a reply's mention, after the draft, then the focus",
        act: (s: ConversationScreen) => s.reply(wraps(s)[3] as MessageWrap, 1),
        value: "草稿",
        mentions: [`${PEER}:Bob 鲍勃`],
        focused: true,
      },
      {
        name: "@TA",
        act: (s: ConversationScreen) => s.messageInputContext().addMention(PEER, "Bob 鲍勃"),
        value: "草稿",
        mentions: [`${PEER}:Bob 鲍勃`],
        focused: false,
      },
      {
        name: "an inserted text",
        act: (s: ConversationScreen) => s.insertText("😀"),
        value: "草稿😀",
        mentions: [],
        focused: false,
      },
    ])("$name", async ({ act, value, mentions, focused }) => {
      const { screen } = setup({ draft: "草稿" });
      screen.didMount();
      await settle();
      act(screen);
      await vi.advanceTimersByTimeAsync(50);
      const box = input();
      screen.setInput(box);
      expect(box.value).toBe(value);
      expect(box.mentions).toEqual(mentions);
      expect(box.focus).toHaveBeenCalledTimes(focused ? 1 : 0);
      // once mounted, calls reach the input at once
      screen.messageInputContext().addMention("u9", "Ann");
      expect(box.mentions.at(-1)).toBe("u9:Ann");
      screen.didUnMount();
    });

    it("a picture dropped before the toolbar goes to it when it registers", () => {
      const { screen } = setup();
      const png = new File([new Uint8Array(8)], "a.png", { type: "image/png" });
      screen.dropFile(png);
      const toolbar = vi.fn();
      screen.setDragFileCallback(toolbar);
      expect(toolbar).toHaveBeenCalledExactlyOnceWith([png]);
      screen.setDragFileCallback(undefined);
      screen.setDragFileCallback(toolbar);
      expect(toolbar).toHaveBeenCalledOnce();
    });
  });

  it("refuses a dropped PDF with the drop text and hands a picture to the toolbar", () => {
    const { screen, toasts } = setup();
    const toolbar = vi.fn();
    screen.setDragFileCallback(toolbar);
    screen.dropFile(new File(["%PDF"], "a.pdf", { type: "application/pdf" }));
    expect(toasts).toEqual([DROP_REFUSED]);
    expect(toolbar).not.toHaveBeenCalled();
    const png = new File([new Uint8Array(8)], "a.png", { type: "image/png" });
    screen.dropFile(png);
    expect(toolbar).toHaveBeenCalledWith([png]);
  });

  it("forwards three checked messages to two conversations as six sends, message by message", async () => {
    const { screen, fake } = setup();
    screen.didMount();
    await settle();
    const [a, b, c] = wraps(screen).slice(0, 3) as MessageWrap[];
    for (const w of [a, b, c]) screen.checkeMessage(w as MessageWrap, true);
    const one = new Channel("u_carol", 1);
    const two = new Channel("g_team", 2);
    await screen.forwardChecked([one, two]);
    const sends = vi
      .mocked(fake.im.send)
      .mock.calls.map(
        ([content, to]) => `${(content as MessageText).content}->${(to as Channel).channelID}`,
      );
    expect(sends).toEqual([
      "m11->u_carol",
      "m11->g_team",
      "m12->u_carol",
      "m12->g_team",
      "m13->u_carol",
      "m13->g_team",
    ]);
    screen.didUnMount();
  });

  it.each([
    [
      "the message menu",
      (screen: ConversationScreen, _w: MessageWrap) => screen.fowardMessageUI(_w),
    ],
    [
      "the selection bar",
      async (screen: ConversationScreen, w: MessageWrap) => {
        screen.checkeMessage(w, true);
        await screen.forwardChecked([new Channel("u_carol", 1)]);
      },
    ],
  ])(
    "forwarding from %s sends the text as written, without the original's mention and quote",
    async (_from, forward) => {
      const { screen, fake, deps } = setup({ lastSeq: 1 });
      vi.mocked(deps.pickConversations).mockResolvedValue([new Channel("u_carol", 1)]);
      const quoting = new MessageText("so bad");
      quoting.mention = Object.assign(new Mention(), { uids: [PEER] });
      quoting.reply = Object.assign(new Reply(), { messageID: "id0", messageSeq: 9 });
      fake.pages.syncMessagesFirstLoad.mockResolvedValueOnce([msg({ seq: 1, content: quoting })]);
      screen.didMount();
      await settle();
      const shown = wraps(screen)[0] as MessageWrap;
      await forward(screen, shown);
      await settle();
      const [sent, to] = vi.mocked(fake.im.send).mock.calls[0] ?? [];
      expect((to as Channel).channelID).toBe("u_carol");
      expect([
        (sent as MessageText).content,
        (sent as MessageText).mention,
        (sent as MessageText).reply,
      ]).toEqual(["so bad", undefined, undefined]);
      // the original keeps its mention and quote
      expect(sent).not.toBe(quoting);
      expect([quoting.content, quoting.mention?.uids, quoting.reply?.messageID]).toEqual([
        "so bad",
        [PEER],
        "id0",
      ]);
      screen.didUnMount();
    },
  );

  it("switching selection on checks the message the menu was opened on", async () => {
    const { screen } = setup();
    screen.didMount();
    await settle();
    const target = wraps(screen)[5] as MessageWrap;
    const event = { preventDefault: vi.fn(), clientX: 10, clientY: 20 };
    screen.showContextMenus(target, event as never);
    expect(screen.messageMenu?.at).toEqual({ x: 10, y: 20 });
    screen.hideContextMenus();
    screen.setEditOn(true);
    expect(screen.editOn()).toBe(true);
    expect(
      screen
        .vm()
        .getCheckedMessages()
        .map((w) => w.clientMsgNo),
    ).toEqual([target.clientMsgNo]);
    screen.didUnMount();
  });

  describe("resending a failed red-envelope card", () => {
    /** A card of envelope `id` sent as the send dialog sends it, answered with `reasonCode`. */
    async function post(h: ReturnType<typeof setup>, id: string, reasonCode?: number) {
      const sent = await h.fake.im.send(new MessageRedPacket(id, "恭喜发财"), channel);
      const seq = sent.clientSeq ?? -1;
      if (reasonCode !== undefined)
        h.fake.im.ack(ackPacket(seq, `9${seq}`, reasonCode === 1 ? 40 + seq : 0, reasonCode));
      return wraps(h.screen).find((w) => w.clientMsgNo === sent.clientMsgNo) as MessageWrap;
    }

    it.each([
      { case: "posted since", other: 1, sends: 2, left: false, toast: ENVELOPE_POSTED },
      { case: "on its way", other: undefined, sends: 2, left: true, toast: ENVELOPE_SENDING },
      { case: "refused again", other: 15, sends: 3, left: false, toast: undefined },
    ])("sends no second card of an envelope whose card is $case", async (t) => {
      const h = setup();
      h.screen.didMount();
      await settle();
      const failed = await post(h, "env-1", 15);
      expect(failed.status).toBe(MessageStatus.Fail);
      await post(h, "env-1", t.other);
      h.screen.resendMessage(failed);
      await settle();
      expect(h.fake.im.send).toHaveBeenCalledTimes(t.sends);
      expect(h.toasts).toEqual(t.toast ? [t.toast] : []);
      const kept = wraps(h.screen).filter((w) => w.clientMsgNo === failed.clientMsgNo);
      expect(kept).toHaveLength(t.left ? 1 : 0);
      h.screen.didUnMount();
    });

    it("resends a failed card of another envelope, and a member's card of the same id is no post", async () => {
      const h = setup();
      h.screen.didMount();
      await settle();
      const failed = await post(h, "env-1", 15);
      await post(h, "env-2", 1);
      h.fake.listeners.message.forEach((l) =>
        l(msg({ seq: 60, from: PEER, content: new MessageRedPacket("env-1", "抢") })),
      );
      h.screen.resendMessage(failed);
      await settle();
      expect(h.fake.im.send).toHaveBeenCalledTimes(3);
      expect((vi.mocked(h.fake.im.send).mock.calls[2]?.[0] as MessageRedPacket).redpacketNo).toBe(
        "env-1",
      );
      expect(h.toasts).toEqual([]);
      h.screen.didUnMount();
    });
  });
});
