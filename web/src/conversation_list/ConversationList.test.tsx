// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ConversationAction } from "../im/managers/conversation";
import { Channel } from "../im/model/channel";
import { ok } from "../lib/result";
import type { ConversationWrap } from "../data/conversation_wrap";
import { useProviderListener } from "../data/use_provider_listener";
import { ChatVM } from "./chat_vm";
import { ConversationList, type ListWatch } from "./ConversationList";
import type { RowActions } from "./row_actions";
import { conversation, FakeChatPort, type ConversationSpec } from "./testing/fake_chat_port";

const noWatch: ListWatch = {
  onChannelInfo: () => () => {},
  onTyping: () => () => {},
  typingName: () => undefined,
};

function setup(specs: ConversationSpec[], watch: ListWatch = noWatch) {
  const port = new FakeChatPort();
  const list = specs.map((s) => conversation(port, s));
  port.synced = ok(list);
  const renders: string[] = [];
  const done: string[] = [];
  const actions: RowActions = {
    toggleTop: async (w) => void done.push(`top ${w.channel.channelID}`),
    toggleMute: async (w) => void done.push(`mute ${w.channel.channelID}`),
    close: async (c) => void done.push(`close ${c.channelID}`),
  };
  let vm: ChatVM | undefined;
  const onClick = () => {};
  const onClear = (c: Channel) => void done.push(`clear ${c.channelID}`);
  const onRowRender = (w: ConversationWrap) => void renders.push(w.channel.channelID);
  function Page() {
    const model = useProviderListener(() => new ChatVM(port));
    vm = model;
    return (
      <ConversationList
        conversations={model.conversations}
        listVersion={model.listVersion}
        select={undefined}
        onClick={onClick}
        onClearMessages={onClear}
        digestDeps={port}
        watch={watch}
        actions={actions}
        onRowRender={onRowRender}
      />
    );
  }
  render(<Page />);
  return { port, list, renders, done, vm: () => vm as ChatVM };
}

describe("ConversationList", () => {
  it("re-renders only the row whose conversation changed", async () => {
    const specs = Array.from({ length: 50 }, (_, i) => ({
      id: `u${i}`,
      timestamp: 1000 - i,
      text: `m${i}`,
    }));
    const { port, list, renders } = setup(specs);
    await act(async () => {});
    // Only the rows in view (and a few more) are drawn.
    expect(screen.getAllByTestId("conversation-row")).toHaveLength(20);
    renders.length = 0;
    const changed = list[30];
    if (!changed) throw new Error("no row");
    changed.timestamp = 5000;
    changed.unread = 1000;
    await act(async () => port.notifyConversation(changed, ConversationAction.update));
    expect(renders).toEqual(["u30"]);
    const first = screen.getAllByTestId("conversation-row")[0];
    expect(first?.dataset.channel).toBe("u30-1");
    expect(within(first as HTMLElement).getByTestId("conversation-unread").textContent).toBe(
      "1000",
    );
  });

  it("shows a muted badge in grey and the pin icon", async () => {
    const { port } = setup([{ id: "a", timestamp: 1, unread: 3 }]);
    port.info(new Channel("a", 1), { mute: true, top: true });
    await act(async () => {});
    expect(screen.getByTestId("conversation-unread").dataset.muted).toBe("1");
    expect(screen.getByTestId("conversation-pin")).toBeTruthy();
  });

  it("right click opens the menu, an item runs and closes it, a click elsewhere closes it", async () => {
    const { done } = setup([{ id: "a", timestamp: 1 }]);
    await act(async () => {});
    fireEvent.contextMenu(screen.getByTestId("conversation-row"), { clientX: 20, clientY: 30 });
    fireEvent.click(screen.getByTestId("conversation-menu-clear"));
    expect(done).toEqual(["clear a"]);
    expect(screen.queryByTestId("conversation-menu")).toBeNull();

    fireEvent.contextMenu(screen.getByTestId("conversation-row"), { clientX: 20, clientY: 30 });
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    fireEvent.click(document.body);
    expect(screen.queryByTestId("conversation-menu")).toBeNull();

    fireEvent.contextMenu(screen.getByTestId("conversation-row"), { clientX: 20, clientY: 30 });
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("conversation-menu")).toBeNull();
  });

  it("re-renders when someone starts typing in a row", async () => {
    let typing: ((c: Channel) => void) | undefined;
    const typer: { name?: string } = {};
    const watch: ListWatch = {
      onChannelInfo: () => () => {},
      onTyping: (l) => {
        typing = l;
        return () => {};
      },
      typingName: () => typer.name,
    };
    setup([{ id: "g", type: 2, timestamp: 1, text: "hi" }], watch);
    await act(async () => {});
    typer.name = "鲍勃";
    await act(async () => typing?.(new Channel("g", 2)));
    expect(screen.getByTestId("conversation-digest").textContent).toContain("鲍勃正在输入");
  });
});

describe("ConversationList asking for channel information", () => {
  it("asks for every row's on mount and with each list loaded, else only for rows without", async () => {
    const specs = [
      { id: "a", timestamp: 2, text: "x" },
      { id: "b", timestamp: 1, text: "y" },
    ];
    const port = new FakeChatPort();
    // what the page holds may be old (a mute or a pin changed on another device)
    port.info(new Channel("a", 1));
    port.info(new Channel("b", 1));
    const list = specs.map((s) => conversation(port, s));
    port.synced = ok(list);
    let vm: ChatVM | undefined;
    function Page() {
      const model = useProviderListener(() => new ChatVM(port));
      vm = model;
      return (
        <ConversationList
          conversations={model.conversations}
          listVersion={model.listVersion}
          select={undefined}
          onClick={() => {}}
          onClearMessages={() => {}}
          digestDeps={port}
          watch={noWatch}
          actions={{ toggleTop: async () => {}, toggleMute: async () => {}, close: async () => {} }}
        />
      );
    }
    render(<Page />);
    await act(async () => {});
    expect([...port.requested].sort()).toEqual(["a-1", "b-1"]);

    port.requested.length = 0;
    const changed = list[1];
    if (!changed) throw new Error("no row");
    changed.timestamp = 5;
    await act(async () => port.notifyConversation(changed, ConversationAction.update));
    expect(port.requested).toEqual([]);

    await act(async () => vm?.reloadRequestConversationList());
    expect([...port.requested].sort()).toEqual(["a-1", "b-1"]);
  });
});

describe("ConversationList and a group's last sender", () => {
  it("puts the sender's name before the digest when the sender's information arrives later", async () => {
    let infoArrived: ((c: Channel) => void) | undefined;
    const watch: ListWatch = {
      ...noWatch,
      onChannelInfo: (l) => {
        infoArrived = l;
        return () => {};
      },
    };
    const { port, renders } = setup(
      [
        { id: "g", type: 2, timestamp: 2, text: "开会了", from: "u_bob" },
        { id: "u_carl", timestamp: 1, text: "你好", from: "u_carl" },
      ],
      watch,
    );
    await act(async () => {});
    const digests = () => screen.getAllByTestId("conversation-digest").map((d) => d.textContent);
    expect(digests()).toEqual(["开会了", "你好"]);
    renders.length = 0;
    port.info(new Channel("u_bob", 1), { title: "鲍勃" });
    await act(async () => infoArrived?.(new Channel("u_bob", 1)));
    expect(digests()).toEqual(["鲍勃: 开会了", "你好"]);
    expect(renders).toEqual(["g"]);
  });
});

describe("ConversationList and a revoked last message", () => {
  it.each([
    // revoker, whose information arrives, the digest before and after
    ["u_boss", "u_boss", "--撤回了一条成员消息", "老板撤回了一条成员消息"],
    ["me", "u_bob", '你撤回了成员"--"的一条消息', '你撤回了成员"鲍勃"的一条消息'],
  ])(
    "revoked by %s: names %s once that person's information arrives",
    async (revoker, arriving, before, after) => {
      let infoArrived: ((c: Channel) => void) | undefined;
      const watch: ListWatch = {
        ...noWatch,
        onChannelInfo: (l) => {
          infoArrived = l;
          return () => {};
        },
      };
      const { port, list, renders } = setup(
        [
          { id: "g", type: 2, timestamp: 2, text: "说错了", from: "u_bob" },
          { id: "u_carl", timestamp: 1, text: "你好", from: "u_carl" },
        ],
        watch,
      );
      const last = list[0]?.lastMessage;
      if (!last) throw new Error("no last message");
      last.remoteExtra.revoke = true;
      last.remoteExtra.revoker = revoker;
      await act(async () => {});
      const digests = () => screen.getAllByTestId("conversation-digest").map((d) => d.textContent);
      expect(digests()).toEqual([before, "你好"]);
      expect(port.requested).toContain(`${arriving}-1`);
      renders.length = 0;
      port.info(new Channel("u_boss", 1), { title: "老板" });
      port.info(new Channel("u_bob", 1), { title: "鲍勃" });
      await act(async () => infoArrived?.(new Channel(arriving, 1)));
      expect(digests()).toEqual([after, "你好"]);
      expect(renders).toEqual(["g"]);
    },
  );
});

describe("ConversationList after clearing", () => {
  it("draws the cleared row without its digest and badge", async () => {
    const { vm } = setup([{ id: "g", type: 2, timestamp: 1, text: "旧消息", seq: 3, unread: 2 }]);
    await act(async () => {});
    expect(screen.getByTestId("conversation-digest").textContent).toBe("旧消息");
    await act(async () => vm().clearMessages(new Channel("g", 2)));
    expect(screen.getByTestId("conversation-digest").textContent).toBe("");
    expect(screen.queryByTestId("conversation-unread")).toBeNull();
  });
});
