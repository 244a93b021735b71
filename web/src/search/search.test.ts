import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChannelInfo } from "../im/managers/channel_info";
import { Channel } from "../im/model/channel";
import { fileIconColor, fileSizeText, fileTypeOf, FileType } from "./file_helper";
import { highlightName, parseMarks } from "./highlight";
import { handleGlobalSearchClick, type SearchClickDeps } from "./search_click";
import { messageDigest, readMessage, readResult } from "./search_records";
import { GlobalSearchVM, type SearchDeps } from "./search_vm";

describe("highlighting", () => {
  it.each([
    { text: "plain", pieces: [{ text: "plain", mark: false }] },
    {
      text: "a<mark>b</mark>c",
      pieces: [
        { text: "a", mark: false },
        { text: "b", mark: true },
        { text: "c", mark: false },
      ],
    },
    {
      text: "<MARK>x</MARK><mark>y</mark>",
      pieces: [
        { text: "x", mark: true },
        { text: "y", mark: true },
      ],
    },
    {
      text: "<b>bold</b><script>x</script>",
      pieces: [{ text: "<b>bold</b><script>x</script>", mark: false }],
    },
    { text: "<mark>open only", pieces: [{ text: "<mark>open only", mark: false }] },
    {
      text: '<img src=x onerror="1"><mark>m</mark>',
      pieces: [
        { text: '<img src=x onerror="1">', mark: false },
        { text: "m", mark: true },
      ],
    },
  ])("$text", ({ text, pieces }) => {
    expect(parseMarks(text)).toEqual(pieces);
  });

  it("marks only the first occurrence of the keyword in a name", () => {
    expect(highlightName("测试群测试", "测试")).toEqual([
      { text: "测试", mark: true },
      { text: "群测试", mark: false },
    ]);
    expect(highlightName("<i>群</i>", "群")).toEqual([
      { text: "<i>", mark: false },
      { text: "群", mark: true },
      { text: "</i>", mark: false },
    ]);
  });
});

describe("file results", () => {
  it.each([
    [1023, "1023 B"],
    [1024, "1.00 KB"],
    [1048576, "1.00 M"],
    [1073741824, "1.00G"],
    [1536, "1.50 KB"],
  ])("%d bytes is %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it.each([
    ["a.PNG", FileType.Image],
    ["a.docx", FileType.Word],
    ["a.xls", FileType.Excel],
    ["a.pdf", FileType.PDF],
    ["a.tar.gz", FileType.Unkown],
    ["noext", FileType.Unkown],
  ])("%s is of type %d", (name, type) => {
    expect(fileTypeOf(name)).toBe(type);
  });

  it("colours unknown types like PPT", () => {
    expect(fileIconColor(FileType.Unkown)).toBe("rgb(255, 182, 24)");
    expect(fileIconColor(FileType.PDF)).toBe("rgb(255, 91, 16)");
  });
});

describe("search records", () => {
  it("a remark replaces the name everywhere", () => {
    const result = readResult(
      {
        friends: [
          { channel_id: "u1", channel_type: 1, channel_name: "Bob", channel_remark: "老鲍" },
        ],
        groups: [{ channel_id: "g1", channel_type: 2, channel_name: "群", channel_remark: "" }],
        messages: [
          {
            message_seq: 3,
            channel: {
              channel_id: "g1",
              channel_type: 2,
              channel_name: "群",
              channel_remark: "我的群",
            },
            payload: { type: 1, content: "hi" },
          },
        ],
      },
      () => undefined,
    );
    expect(result.friends[0]?.channel_name).toBe("老鲍");
    expect(result.groups[0]?.channel_name).toBe("群");
    expect(result.messages[0]?.channel.channel_name).toBe("我的群");
  });

  it.each([
    [{ type: 1, content: "你好" }, "你好"],
    [{ type: 8, name: "a.pdf" }, "[a.pdf]"],
    [{ type: 1001 }, "[系统消息]"],
    [{ type: 777 }, "[未知消息]"],
  ])("digest of %o", (payload, digest) => {
    expect(messageDigest(readMessage({ payload }, () => undefined))).toBe(digest);
  });
});

function answer(count: number, from = 0) {
  return {
    friends: [],
    groups: [],
    messages: Array.from({ length: count }, (_, i) => ({
      message_idstr: `m${from + i}`,
      message_seq: from + i,
      from_uid: "bob",
      channel: { channel_id: "g1", channel_type: 2, channel_name: "群" },
      payload: { type: 1, content: `t${from + i}` },
    })),
  };
}

function searchDeps(reply: (body: Record<string, unknown>) => Promise<unknown>) {
  const posts: Record<string, unknown>[] = [];
  const toasts: string[] = [];
  const infoListeners: ((info: ChannelInfo) => void)[] = [];
  const deps: SearchDeps = {
    post: (_path, body) => {
      posts.push(body as Record<string, unknown>);
      return reply(body as Record<string, unknown>);
    },
    decode: () => undefined,
    toast: (t) => toasts.push(t),
    channelInfo: () => undefined,
    requestChannelInfo: () => {},
    onChannelInfo: (l) => {
      infoListeners.push(l);
      return () => {};
    },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
  return { deps, posts, toasts, infoListeners };
}

describe("GlobalSearchVM", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("searches at once on mount, then once per 300 ms pause in typing", async () => {
    const { deps, posts } = searchDeps(async () => answer(0));
    const vm = new GlobalSearchVM(deps);
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    vm.inputChanged("a");
    await vi.advanceTimersByTimeAsync(100);
    vm.inputChanged("ab");
    await vi.advanceTimersByTimeAsync(100);
    vm.inputChanged("abc");
    await vi.advanceTimersByTimeAsync(299);
    expect(posts.map((p) => p.keyword)).toEqual([""]);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts.map((p) => p.keyword)).toEqual(["", "abc"]);
    expect(posts[1]).toEqual({ keyword: "abc", page: 1, limit: 20, content_type: [] });
  });

  it("ignores changes during a composition; its end is one change", async () => {
    const { deps, posts } = searchDeps(async () => answer(0));
    const vm = new GlobalSearchVM(deps);
    vm.compositionStart();
    vm.inputChanged("n");
    vm.inputChanged("ni");
    await vi.advanceTimersByTimeAsync(400);
    expect(posts).toEqual([]);
    vm.compositionEnd("你");
    await vi.advanceTimersByTimeAsync(300);
    expect(posts.map((p) => p.keyword)).toEqual(["你"]);
  });

  it("a full page leaves more to load; a short one finishes and loading more then sends nothing", async () => {
    const { deps, posts } = searchDeps(async (body) => answer(body.page === 1 ? 20 : 19, 100));
    const vm = new GlobalSearchVM(deps);
    await vm.search();
    expect(vm.loadFinish).toBe(false);
    vm.loadMore();
    vm.loadMore();
    await vi.advanceTimersByTimeAsync(0);
    expect(posts.map((p) => p.page)).toEqual([1, 2]);
    expect(vm.searchResult?.messages).toHaveLength(39);
    expect(vm.loadFinish).toBe(true);
    vm.loadMore();
    await vi.advanceTimersByTimeAsync(0);
    expect(posts).toHaveLength(2);
  });

  it("the files tab filters by the file type; inside one conversation only its messages", async () => {
    const { deps, posts } = searchDeps(async () => answer(0));
    const vm = new GlobalSearchVM(deps, new Channel("g1", 2));
    expect(vm.tabs.map((t) => t.label)).toEqual(["聊天", "文件"]);
    vm.selectTab("files");
    await vi.advanceTimersByTimeAsync(0);
    expect(posts[0]).toEqual({
      keyword: "",
      page: 1,
      limit: 20,
      content_type: [8],
      channel_id: "g1",
      channel_type: 2,
      only_message: 1,
    });
    vm.selectTab("all");
    await vi.advanceTimersByTimeAsync(0);
    expect(posts[1]?.content_type).toEqual([]);
  });

  it("an answer to an older keyword does not replace the newer one", async () => {
    const pending: ((v: unknown) => void)[] = [];
    const { deps } = searchDeps(() => new Promise((resolve) => pending.push(resolve)));
    const vm = new GlobalSearchVM(deps);
    vm.inputChanged("old");
    await vi.advanceTimersByTimeAsync(300);
    vm.inputChanged("new");
    await vi.advanceTimersByTimeAsync(300);
    pending[1]?.(answer(1, 7));
    await vi.advanceTimersByTimeAsync(0);
    pending[0]?.(answer(2, 1));
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.searchResult?.messages.map((m) => m.message_seq)).toEqual([7]);
  });

  it("a failure shows the service's message or 搜索失败, the empty result, and ends loading more", async () => {
    let msg: string | undefined = "关键词太短";
    const { deps, toasts } = searchDeps(async () => {
      throw { msg };
    });
    const vm = new GlobalSearchVM(deps);
    await vm.search();
    expect(vm.searchResult).toEqual({ friends: [], groups: [], messages: [] });
    msg = undefined;
    vm.loadMore();
    await vi.advanceTimersByTimeAsync(0);
    expect(toasts).toEqual(["关键词太短", "搜索失败"]);
    expect(vm.loadMoreing).toBe(false);
  });

  it("re-renders when a sender of the result becomes known", async () => {
    const { deps, infoListeners } = searchDeps(async () => answer(1));
    const vm = new GlobalSearchVM(deps);
    let renders = 0;
    vm.listen(() => renders++);
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    const before = renders;
    const other = new ChannelInfo();
    other.channel = new Channel("carol", 1);
    infoListeners[0]?.(other);
    await vi.advanceTimersByTimeAsync(0);
    expect(renders).toBe(before);
    const bob = new ChannelInfo();
    bob.channel = new Channel("bob", 1);
    infoListeners[0]?.(bob);
    await vi.advanceTimersByTimeAsync(0);
    expect(renders).toBe(before + 1);
  });
});

function clickDeps(over: Partial<SearchClickDeps> = {}) {
  const log: string[] = [];
  const deps: SearchClickDeps = {
    showConversation: (c, o) =>
      log.push(`open ${c.channelID}-${c.channelType} ${o?.initLocateMessageSeq ?? 0}`),
    imageURL: (p) => `http://svc/v1/${p}`,
    saveFile: async (url, name) => void log.push(`save ${url} ${name}`),
    ...over,
  };
  return { deps, log };
}

describe("clicking a result", () => {
  const file = readMessage(
    {
      message_seq: 9,
      channel: { channel_id: "g1", channel_type: 2 },
      payload: { type: 8, name: "报告 1.pdf", url: "file/a.pdf?x=1", size: 10 },
    },
    () => undefined,
  );

  it("a message opens its conversation located at it, after closing the search", async () => {
    const { deps, log } = clickDeps();
    await handleGlobalSearchClick(file, "message", () => log.push("close"), deps);
    await handleGlobalSearchClick(
      { channel_id: "u1", channel_type: 1, channel_name: "", channel_remark: "" },
      "contacts",
      () => log.push("close"),
      deps,
    );
    expect(log).toEqual(["close", "open g1-2 9", "close", "open u1-1 0"]);
  });

  it("a file is saved under its name without the search marks; the search stays open", async () => {
    const marked = readMessage(
      {
        message_seq: 9,
        channel: { channel_id: "g1", channel_type: 2 },
        payload: { type: 8, name: "<mark>报告</mark> 1.pdf", url: "file/a.pdf?x=1", size: 10 },
      },
      () => undefined,
    );
    const { deps, log } = clickDeps();
    await handleGlobalSearchClick(marked, "file", () => log.push("close"), deps);
    expect(log).toEqual(["save http://svc/v1/file/a.pdf?x=1 报告 1.pdf"]);
  });
});
