import { describe, expect, it, vi } from "vitest";
import { EndpointCommon } from "../../core/endpoint_common";
import { EndpointManager } from "../../core/endpoint_manager";
import { ContextRouteManager } from "../../core/route_manager";
import { MessageWrap } from "../../data/message_wrap";
import type { WrapContext } from "../../data/wrap_context";
import type { ContextMenuItem } from "../../chat/menus/menu_item";
import type { ConversationContext } from "../../chat/screen/conversation_context";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { ImageContent } from "../../im/model/contents/media";
import { Message } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import { baseContextMenus, type ContextMenuDeps } from "./context_menus";
import { eventually } from "../../lib/testing/eventually";

const wrapContext: WrapContext = {
  loginUID: () => "me",
  channelInfo: () => undefined,
  imageURL: (p) => p,
  avatarTag: () => "",
  avatarChannel: () => "",
};

function wrap(content: MessageContent, over: Partial<Message> = {}): MessageWrap {
  const m = new Message();
  m.channel = new Channel("g1", 2);
  m.fromUID = "me";
  m.messageID = "9";
  m.clientMsgNo = "c9";
  m.timestamp = 1000;
  m.content = content;
  Object.assign(m, over);
  return new MessageWrap(m, undefined, wrapContext);
}

function setup(over: Partial<ContextMenuDeps> = {}, pinned = false) {
  const deps: ContextMenuDeps = {
    imageURL: (path, size) => `https://chat/${path}${size ? `?w=${size.width}` : ""}`,
    fileURL: (p) => p,
    saveImage: vi.fn(async () => null),
    copyImage: vi.fn(async () => null),
    writeText: vi.fn(async () => {}),
    revokeSecond: () => 120,
    myRole: () => 0,
    now: () => 1010,
    notForwardable: () => [],
    ...over,
  };
  const endpoints = new EndpointCommon({
    endpoints: new EndpointManager(),
    routeRight: new ContextRouteManager(),
    conversation: () => undefined,
    opened: () => {},
  });
  for (const e of baseContextMenus(deps)) {
    endpoints.registerMessageContextMenus(
      e.sid,
      (m, c) => e.provider(m as MessageWrap, c as ConversationContext),
      e.sort,
    );
  }
  if (pinned)
    endpoints.registerMessageContextMenus(
      "contextmenus.pinned",
      () => ({ title: "置顶", onClick: () => {} }),
      1500,
    );
  const context = {
    reply: vi.fn(),
    fowardMessageUI: vi.fn(),
    setEditOn: vi.fn(),
    revokeMessage: vi.fn(async () => {}),
    deleteMessagesFromLocal: vi.fn(async () => {}),
    toast: vi.fn(),
  };
  const items = (message: MessageWrap) =>
    endpoints.messageContextMenus<ContextMenuItem>(message, context);
  return { deps, context, items };
}

const titles = (items: ContextMenuItem[]) => items.map((i) => i.title);

function pick(items: ContextMenuItem[], title: string): ContextMenuItem {
  const found = items.find((i) => i.title === title);
  if (!found) throw new Error(`no ${title}`);
  return found;
}

describe("message menu", () => {
  it.each([
    [
      "own text",
      () => wrap(new MessageText("hi")),
      false,
      ["回复", "复制", "转发", "选择", "撤回", "删除"],
    ],
    [
      "own text with pinning",
      () => wrap(new MessageText("hi")),
      true,
      ["回复", "复制", "置顶", "转发", "选择", "撤回", "删除"],
    ],
    [
      "own image",
      () => wrap(new ImageContent(undefined, "", 10, 20)),
      false,
      ["回复", "保存图片", "复制", "转发", "选择", "撤回", "删除"],
    ],
    [
      "someone else's text",
      () => wrap(new MessageText("hi"), { fromUID: "u2" }),
      false,
      ["回复", "复制", "转发", "选择", "删除"],
    ],
    [
      "a text still sending",
      () => wrap(new MessageText("hi"), { messageID: "" }),
      false,
      ["回复", "复制", "转发", "选择", "删除"],
    ],
  ])("%s", (_case, make, pinned, expected) => {
    expect(titles(setup({}, pinned).items(make()))).toEqual(expected);
  });

  it("a group owner may revoke others' messages; a forbidden type is not forwarded", () => {
    const { items } = setup({ myRole: () => 1, notForwardable: () => [1] });
    expect(titles(items(wrap(new MessageText("x"), { fromUID: "u2" })))).toEqual([
      "回复",
      "复制",
      "选择",
      "撤回",
      "删除",
    ]);
  });

  it("a failed revoke shows the service's text and nothing else happens", async () => {
    const { items, context } = setup();
    context.revokeMessage.mockRejectedValueOnce({ status: 400, msg: "消息已超过撤回时间" });
    const message = wrap(new MessageText("x"));
    pick(items(message), "撤回").onClick();
    await eventually(() => expect(context.toast).toHaveBeenCalledWith("消息已超过撤回时间"));
    expect(context.deleteMessagesFromLocal).not.toHaveBeenCalled();
  });

  it("copy, save and delete act on the message", async () => {
    const { items, context, deps } = setup();
    const text = wrap(new MessageText("hello"));
    pick(items(text), "复制").onClick();
    await eventually(() => expect(context.toast).toHaveBeenCalledWith("已复制"));
    expect(deps.writeText).toHaveBeenCalledWith("hello");
    pick(items(text), "删除").onClick();
    expect(context.deleteMessagesFromLocal).toHaveBeenCalledWith([text]);
    pick(items(text), "回复").onClick();
    expect(context.reply).toHaveBeenCalledWith(text, 1);

    const image = new ImageContent(undefined, "", 10, 20);
    image.url = "file/a.png";
    pick(items(wrap(image)), "保存图片").onClick();
    expect(deps.saveImage).toHaveBeenCalledWith("https://chat/file/a.png?w=10");
    const bare = wrap(new ImageContent());
    pick(items(bare), "保存图片").onClick();
    expect(context.toast).toHaveBeenCalledWith("图片资源不可用");
  });

  it.each([
    { name: "a text", edit: undefined, copied: "hello" },
    {
      name: "an edited text: the edit, as the cell shows it",
      edit: "hello again",
      copied: "hello again",
    },
  ])("复制 of $name", async ({ edit, copied }) => {
    const { items, deps } = setup();
    const text = wrap(new MessageText("hello"));
    if (edit !== undefined) {
      text.remoteExtra.isEdit = true;
      text.remoteExtra.contentEdit = new MessageText(edit);
    }
    // the mask hides words on the screen only: the copy is the text as written
    text.maskText((t) => t.replaceAll("hello", "*****"));
    pick(items(text), "复制").onClick();
    await eventually(() => expect(deps.writeText).toHaveBeenCalledWith(copied));
  });

  it("an image's 复制 hands its source to the clipboard routine, which alone tells a failure", async () => {
    const { deps, items, context } = setup({
      copyImage: vi.fn(async () => Promise.reject(new Error("all failed"))),
    });
    const image = new ImageContent(undefined, "", 10, 20);
    image.url = "file/a.png";
    pick(
      items(wrap(image, { localPath: "/data/images/a.png" } as Partial<Message>)),
      "复制",
    ).onClick();
    await Promise.resolve();
    await Promise.resolve();
    expect(deps.copyImage).toHaveBeenCalledWith("https://chat/file/a.png");
    expect(context.toast).not.toHaveBeenCalled();
  });
});
