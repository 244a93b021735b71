// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { MessageWrap } from "../../data/message_wrap";
import type { WrapContext } from "../../data/wrap_context";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { LocationContent, VoiceContent } from "../../im/model/contents/media";
import { Mention } from "../../im/model/message_content";
import { Message } from "../../im/model/message";
import type { ConversationContext } from "../screen/conversation_context";
import { forwardMessages, forwardedContent } from "./forward";

vi.mock("../../pickers", () => ({ pickConversations: vi.fn(async () => [new Channel("t1", 1)]) }));
const { SelectionBar } = await import("./SelectionBar");

const wrapContext: WrapContext = {
  loginUID: () => "me",
  channelInfo: () => undefined,
  imageURL: (p) => p,
  avatarTag: () => "",
  avatarChannel: () => "",
};

function text(t: string): MessageWrap {
  const m = new Message();
  m.content = new MessageText(t);
  m.clientMsgNo = t;
  return new MessageWrap(m, undefined, wrapContext);
}

describe("forwarding", () => {
  it("each message goes to every channel before the next message", async () => {
    const sent: string[] = [];
    const failure = await forwardMessages(
      [text("a"), text("b"), text("c")],
      [new Channel("x", 1), new Channel("y", 2)],
      async (content, channel) => {
        sent.push(`${(content as MessageText).content}>${channel.channelID}`);
      },
    );
    expect(failure).toBeUndefined();
    expect(sent).toEqual(["a>x", "a>y", "b>x", "b>y", "c>x", "c>y"]);
  });

  it("stops at the first failure and gives the service's text", async () => {
    const send = vi.fn(async () => {}).mockRejectedValueOnce({ msg: "对方已不是你的好友" });
    expect(await forwardMessages([text("a"), text("b")], [new Channel("x", 1)], send)).toBe(
      "对方已不是你的好友",
    );
    expect(send).toHaveBeenCalledTimes(1);
  });

  it("a forwarded voice and location keep their fields; a text loses its mention", () => {
    const voice = new VoiceContent();
    voice.decodeObject({ type: 4, url: "v.amr", second: 5, waveform: "AAE=" });
    const copy = forwardedContent(voice) as VoiceContent;
    expect([copy.url, copy.timeTrad, copy.waveform]).toEqual(["v.amr", 5, "AAE="]);
    const place = new LocationContent();
    place.decodeObject({ type: 6, lng: 1.5, lat: 2.5, title: "t", address: "a", img: "i.png" });
    const moved = forwardedContent(place) as LocationContent;
    expect([moved.lng, moved.lat, moved.title, moved.address, moved.img]).toEqual([
      1.5,
      2.5,
      "t",
      "a",
      "i.png",
    ]);
    const mentioned = new MessageText("@Ann hi");
    mentioned.mention = Object.assign(new Mention(), { uids: ["u1"] });
    expect(forwardedContent(mentioned).mention).toBeUndefined();
  });
});

function barContext(checked: MessageWrap[], over: Partial<ConversationContext> = {}) {
  const vm = {
    getCheckedMessages: () => checked,
    unCheckAllMessages: vi.fn(),
  };
  const context = {
    vm: () => vm,
    setEditOn: vi.fn(),
    sendMessage: vi.fn(async () => new Message()),
    deleteMessages: vi.fn(async () => {}),
    toast: vi.fn(),
    ...over,
  };
  return { context: context as unknown as ConversationContext & typeof context, vm };
}

describe("selection bar", () => {
  it("nothing checked: forward and delete disabled, 请选择消息", () => {
    const { context } = barContext([]);
    render(<SelectionBar context={context} />);
    expect(screen.getByText("请选择消息")).toBeInTheDocument();
    expect(screen.getByText("转发")).toBeDisabled();
    expect(screen.getByText("删除")).toBeDisabled();
  });

  it("forward sends the checked messages to the picked channel and leaves selection", async () => {
    const { context, vm } = barContext([text("a"), text("b")]);
    render(<SelectionBar context={context} />);
    expect(screen.getByText("已选 2 条")).toBeInTheDocument();
    fireEvent.click(screen.getByText("转发 2"));
    await waitFor(() => expect(context.setEditOn).toHaveBeenCalledWith(false));
    expect(context.sendMessage).toHaveBeenCalledTimes(2);
    expect(vm.unCheckAllMessages).toHaveBeenCalled();
  });

  it("a failed delete shows the service's text and keeps the selection", async () => {
    const { context, vm } = barContext([text("a")], {
      deleteMessages: vi.fn(async () => {
        throw { status: 500, msg: "删除消息失败" };
      }),
    });
    render(<SelectionBar context={context} />);
    fireEvent.click(screen.getByText("删除"));
    await waitFor(() => expect(context.toast).toHaveBeenCalledWith("删除消息失败"));
    expect(context.setEditOn).not.toHaveBeenCalled();
    expect(vm.unCheckAllMessages).not.toHaveBeenCalled();
  });

  it("取消 leaves selection and unchecks all", () => {
    const { context, vm } = barContext([text("a")]);
    render(<SelectionBar context={context} />);
    fireEvent.click(screen.getByText("取消"));
    expect(vm.unCheckAllMessages).toHaveBeenCalled();
    expect(context.setEditOn).toHaveBeenCalledWith(false);
  });
});
