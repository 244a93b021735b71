// The conversation list with 2,000 conversations, rendered by React into jsdom in Node:
//  - one conversation's update: the re-sort and the rows React re-renders (target < 5 ms, 1 row);
//  - 100 new messages in one task: view-model notifications and list renders (target 1);
//  - the store-first load through the data layer's provider with a service that never answers
//    (target < 100 ms until 2,000 rows are on screen);
//  - channel-information requests while the list mounts and re-renders: fetches at once
//    (target ≤ 4) and repeats within 60 s (target 0).
// Run: bench/conversation_list/run

import { createRequire } from "node:module";
import { performance } from "node:perf_hooks";
import { useLayoutEffect } from "../../web/node_modules/react/index.js";
import { createRoot } from "../../web/node_modules/react-dom/client.js";
import { ConversationList, type ListWatch } from "../../web/src/conversation_list/ConversationList";
import { ChatVM } from "../../web/src/conversation_list/chat_vm";
import type { RowActions } from "../../web/src/conversation_list/row_actions";
import { sortConversations } from "../../web/src/conversation_list/sort";
import {
  conversation,
  FakeChatPort,
  textMessage,
} from "../../web/src/conversation_list/testing/fake_chat_port";
import { ChannelInfoQueue } from "../../web/src/data/channel_info_queue";
import type { ConversationWrap } from "../../web/src/data/conversation_wrap";
import { useProviderListener } from "../../web/src/data/use_provider_listener";
import { ConversationAction, type Conversation } from "../../web/src/im/managers/conversation";
import { Channel } from "../../web/src/im/model/channel";
import { ok } from "../../web/src/lib/result";
import { silentLogger } from "../../web/src/lib/log";
import { Convert } from "../../web/src/services/convert/convert";
import { ConversationProvider } from "../../web/src/services/datasource/conversation_provider";
import { ProviderCallbacks } from "../../web/src/services/datasource/provider_callbacks";
import { FakeIm } from "../../web/src/im/testing/fake_port";
import { FakeRest } from "../../web/src/services/testing/fake_rest";
import { median } from "../common/stats.mjs";

const N = 2000;
const root = process.argv[2] ?? process.cwd();
const { JSDOM } = createRequire(`${root}/web/package.json`)("jsdom") as {
  JSDOM: new (html: string, opts?: object) => { window: Window & typeof globalThis };
};
const dom = new JSDOM("<!doctype html><html><body></body></html>", { pretendToBeVisual: true });
const g = globalThis as Record<string, unknown>;
for (const key of ["window", "document", "navigator", "HTMLElement", "Node", "Element", "MouseEvent", "Event"]) {
  Object.defineProperty(globalThis, key, {
    value: (dom.window as unknown as Record<string, unknown>)[key] ?? dom.window,
    configurable: true,
    writable: true,
  });
}
g.window = dom.window;

const noWatch: ListWatch = {
  onChannelInfo: () => () => {},
  onTyping: () => () => {},
  typingName: () => undefined,
};
const actions: RowActions = { toggleTop: async () => {}, toggleMute: async () => {}, close: async () => {} };

const tick = () => new Promise((r) => setTimeout(r, 0));

/** Runs `fn`, then waits for React to commit (or for a quiet moment when nothing renders). */
async function settled(m: Mounted, fn: () => unknown): Promise<void> {
  const commit = m.nextCommit();
  await fn();
  await Promise.race([commit, new Promise((r) => setTimeout(r, 3000))]);
}

interface Mounted {
  vm: ChatVM;
  nextCommit(): Promise<void>;
  rowRenders: string[];
  listRenders: () => number;
  unmount(): Promise<void>;
}

async function mount(port: FakeChatPort, digestDeps = port): Promise<Mounted> {
  const rowRenders: string[] = [];
  let listRenders = 0;
  let vm: ChatVM | undefined;
  let committed: (() => void) | undefined;
  const onRowRender = (w: ConversationWrap) => void rowRenders.push(w.channel.channelID);
  const noop = () => {};
  function Page() {
    const model = useProviderListener(() => new ChatVM(port));
    vm = model;
    listRenders++;
    useLayoutEffect(() => {
      committed?.();
      committed = undefined;
    });
    return (
      <ConversationList
        conversations={model.conversations}
        select={undefined}
        onClick={noop}
        onClearMessages={noop}
        digestDeps={digestDeps}
        watch={noWatch}
        actions={actions}
        onRowRender={onRowRender}
      />
    );
  }
  const container = document.createElement("div");
  document.body.appendChild(container);
  const reactRoot = createRoot(container);
  reactRoot.render(<Page />);
  for (let i = 0; i < 20 && vm?.loading !== false; i++) await tick();
  await tick();
  return {
    vm: vm as ChatVM,
    nextCommit: () => new Promise<void>((resolve) => (committed = resolve)),
    rowRenders,
    listRenders: () => listRenders,
    unmount: async () => {
      reactRoot.unmount();
      container.remove();
    },
  };
}

function conversations(port: FakeChatPort): Conversation[] {
  const list: Conversation[] = [];
  for (let i = 0; i < N; i++) {
    const type = i % 3 === 0 ? 2 : 1;
    const id = `c${i}`;
    port.info(new Channel(id, type), { title: `会话 ${i}`, top: i % 50 === 0, mute: i % 7 === 0 });
    list.push(
      conversation(port, { id, type, timestamp: 1_700_000_000 - i, text: `消息 ${i}`, from: "u1", unread: i % 5 }),
    );
  }
  return list;
}

async function oneUpdate(): Promise<void> {
  const port = new FakeChatPort();
  const list = conversations(port);
  port.synced = ok(list);
  const m = await mount(port);
  if (m.vm.conversations.length !== N) throw new Error(`mounted ${m.vm.conversations.length} rows`);

  const sortTimes: number[] = [];
  for (let i = 0; i < 50; i++) {
    const copy = [...m.vm.conversations];
    const t = performance.now();
    sortConversations(copy);
    sortTimes.push(performance.now() - t);
  }
  const times: number[] = [];
  const rows: number[] = [];
  for (let i = 0; i < 30; i++) {
    const c = list[(i * 37) % N] as Conversation;
    c.timestamp = 1_800_000_000 + i;
    c.lastMessage = textMessage(c.channel, `新消息 ${i}`, "u1", 10 + i);
    m.rowRenders.length = 0;
    const t = performance.now();
    await settled(m, () => port.notifyConversation(c, ConversationAction.update));
    times.push(performance.now() - t);
    rows.push(m.rowRenders.length);
  }
  console.log(
    `one update in ${N}: re-sort median ${median(sortTimes).toFixed(2)} ms; update to committed render median ${median(times).toFixed(2)} ms (max ${Math.max(...times).toFixed(2)}), rows re-rendered ${Math.max(...rows)} [target < 5 ms, 1 row]`,
  );
  await m.unmount();
}

async function hundredMessages(): Promise<void> {
  const port = new FakeChatPort();
  const list = conversations(port);
  port.synced = ok(list);
  const m = await mount(port);
  let notifications = 0;
  const vmRenders = () => notifications;
  const original = m.vm.notifyListener.bind(m.vm);
  m.vm.notifyListener = (after) => {
    notifications++;
    original(after);
  };
  const before = m.listRenders();
  const t = performance.now();
  let inTask = 0;
  await settled(m, () => {
    const start = performance.now();
    for (let i = 0; i < 100; i++) {
      const c = list[i * 13] as Conversation;
      c.timestamp = 1_900_000_000 + i;
      c.unread += 1;
      c.lastMessage = textMessage(c.channel, `批量 ${i}`, "u1", 100 + i);
      port.notifyConversation(c, ConversationAction.update);
    }
    inTask = performance.now() - start;
  });
  const elapsed = performance.now() - t;
  console.log(
    `100 messages in one task: ${vmRenders()} notifications, ${m.listRenders() - before} list render(s), ${new Set(m.rowRenders.slice(-200)).size} rows drawn; ${inTask.toFixed(1)} ms in the task, ${elapsed.toFixed(1)} ms until drawn [target 1 render]`,
  );
  await m.unmount();
}

function storeRows() {
  const conversationsRows = [];
  const infos = [];
  for (let i = 0; i < N; i++) {
    const type = i % 3 === 0 ? 2 : 1;
    const id = `s${i}`;
    conversationsRows.push({
      id: `${type}_${id}`,
      channel_id: id,
      channel_type: type,
      last_message_id: String(10_000 + i),
      last_message_seq: i + 1,
      last_message_content: JSON.stringify({ type: 1, content: `存储的消息 ${i}` }),
      last_message_timestamp: 1_700_000_000 - i,
      last_message_from_uid: "u1",
      last_message_type: 1,
      unread_count: i % 4,
      updated_at: 1_700_000_000 - i,
    });
    infos.push({
      channel_id: id,
      channel_type: type,
      title: `存储 ${i}`,
      logo: "",
      org_data: JSON.stringify({ displayName: `存储 ${i}` }),
      updated_at: 1,
    });
  }
  return { conversationsRows, infos };
}

async function hundredInViewModel(): Promise<void> {
  const port = new FakeChatPort();
  const list = conversations(port);
  port.synced = ok(list);
  const vm = new ChatVM(port);
  let renders = 0;
  // The render reads the list, as the page does.
  vm.listen(() => {
    renders++;
    if (vm.conversations.length !== N) throw new Error("rows lost");
  });
  vm.didMount();
  await tick();
  const times: number[] = [];
  for (let round = 0; round < 10; round++) {
    const t = performance.now();
    for (let i = 0; i < 100; i++) {
      const c = list[(i * 13 + round) % N] as Conversation;
      c.timestamp = 1_900_000_000 + round * 100 + i;
      c.lastMessage = textMessage(c.channel, `批量 ${i}`, "u1", 100 + i);
      port.notifyConversation(c, ConversationAction.update);
    }
    await Promise.resolve();
    times.push(performance.now() - t);
    await tick();
  }
  console.log(
    `100 messages in one task, the view-model alone (to its one re-render): median ${median(times).toFixed(1)} ms, ${renders - 1} re-render requests delivered for 10 tasks`,
  );
  vm.didUnMount();
}

async function storeFirst(): Promise<void> {
  const { conversationsRows, infos } = storeRows();
  const im = new FakeIm();
  const rest = new FakeRest();
  rest.on("POST", "conversation/sync", () => new Promise(() => {}));
  const store = {
    getMessages: async () => [],
    getLastMessageSeq: async () => null,
    getFirstGapSeq: async () => null,
    deleteConversation: async () => {},
    saveChannelInfo: async () => {},
    saveConversation: async () => {},
    getAllChannelInfos: async () => infos,
    getAllConversations: async () => conversationsRows,
  };
  const convert = new Convert(im);
  const provider = new ConversationProvider({
    rest,
    direct: rest.direct(),
    cache: store,
    im,
    convert,
    persistMessage: async () => {},
    logger: silentLogger,
  });
  const callbacks = new ProviderCallbacks({
    rest,
    store,
    im,
    app: {
      avatarUser: () => "",
      avatarChannel: () => "",
      setChannelAvatarVersion: () => false,
      loginUID: () => "me",
      apiURL: () => "http://chat.test/v1/",
      isDesktop: () => true,
    },
    convert,
    conversations: provider,
    uploadTask: () => undefined,
    logger: silentLogger,
  });
  const port = new FakeChatPort(im);
  port.connected = false;
  im.syncConversations = async () => ok(await callbacks.syncConversations());
  const m = await mount(port);
  const t0 = performance.now();
  await callbacks.syncConversations();
  const syncOnly = performance.now() - t0;
  const t = performance.now();
  await settled(m, () => m.vm.reloadRequestConversationList());
  const elapsed = performance.now() - t;
  const shown = document.querySelectorAll('[data-testid="conversation-row"]').length;
  console.log(
    `store-first load of ${N} conversations (service silent): ${elapsed.toFixed(1)} ms until ${shown} rows are on screen (the provider's store read alone ${syncOnly.toFixed(1)} ms) [target < 100 ms]`,
  );
  await m.unmount();
}

async function channelInfoFetches(): Promise<void> {
  let clock = 0;
  let inFlight = 0;
  let maxInFlight = 0;
  const fetched = new Map<string, number[]>();
  const queue = new ChannelInfoQueue(async (channel) => {
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    const key = channel.getChannelKey();
    fetched.set(key, [...(fetched.get(key) ?? []), clock]);
    await new Promise((r) => setTimeout(r, 1));
    inFlight--;
    return ok("done");
  }, () => clock);
  const port = new FakeChatPort();
  const list: Conversation[] = [];
  for (let i = 0; i < 200; i++) list.push(conversation(port, { id: `n${i}`, timestamp: 1000 - i, text: "x" }));
  port.synced = ok(list);
  // Nothing is known yet: every row asks for its channel's information through the queue.
  const deps = Object.assign(Object.create(port) as FakeChatPort, {
    requestChannelInfo: (channel: Channel) => queue.request(channel),
  });
  const m = await mount(port, deps);
  for (let i = 0; i < 20; i++) {
    clock += 1000;
    const c = list[i] as Conversation;
    c.timestamp = 5000 + i;
    await settled(m, () => port.notifyConversation(c, ConversationAction.update));
    await settled(m, () =>
      port.notifyConversation(conversation(port, { id: `x${i}`, timestamp: 9000 + i }), ConversationAction.add),
    );
  }
  await new Promise((r) => setTimeout(r, 800));
  const repeats = [...fetched.values()].filter((times) => times.length > 1).length;
  console.log(
    `channel information for ${fetched.size} channels over 20 s of updates: at most ${maxInFlight} fetches at once, ${repeats} channels fetched again within 60 s [targets ≤ 4, 0]`,
  );
  await m.unmount();
}

await oneUpdate();
await hundredMessages();
await hundredInViewModel();
await storeFirst();
await channelInfoFetches();
process.exit(0);
