// The base module's toolbar buttons: emoji and stickers, the at-sign (not in one-to-one chats),
// the screen clip, the image button (the file button offering pictures only; the file module
// puts the full file button in its place) and the group live button.

import { AtSign, Scissors } from "lucide-react";
import type { ReactNode } from "react";
import { EmojiToolbar, type EmojiPanelServices } from "../../chat/input/emoji/EmojiToolbar";
import { takeScreenClip } from "../../chat/input/screen_clip";
import { toolbarButtonLook } from "../../chat/input/input_style";
import { PageGroupLiveToolbar } from "../../chat/input/group_live/GroupLiveToolbar.page";
import type { ConversationContext } from "../../chat/screen/conversation_context";
import { FileToolbar } from "../../files";
import { ChannelTypePerson } from "../../im/model/channel";
import { showToast } from "../../ui/toast";

export interface ToolbarRegistration {
  sid: string;
  sort: number;
  render(context: ConversationContext): ReactNode;
}

const buttonLook = toolbarButtonLook;

function MentionButton({ context }: { context: ConversationContext }) {
  return (
    <button
      type="button"
      aria-label="提及"
      title="提及"
      data-testid="toolbar-mention"
      className={buttonLook}
      onClick={() => context.insertText("@")}
    >
      <AtSign size={18} />
    </button>
  );
}

function ScreenClipButton({ invoke }: { invoke: (cmd: string) => Promise<unknown> }) {
  return (
    <button
      type="button"
      aria-label="截图"
      title="截图"
      data-testid="toolbar-screenshot"
      className={buttonLook}
      onClick={() => {
        void takeScreenClip(invoke).then((failure) => {
          if (failure) showToast("error", failure);
        });
      }}
    >
      <Scissors size={18} />
    </button>
  );
}

export function baseToolbars(deps: {
  emoji: EmojiPanelServices;
  invoke: (cmd: string) => Promise<unknown>;
}): ToolbarRegistration[] {
  return [
    {
      sid: "chattoolbar.emoji",
      sort: 0,
      render: (context) => <EmojiToolbar context={context} services={deps.emoji} />,
    },
    {
      sid: "chattoolbar.mention",
      sort: 0,
      render: (context) =>
        context.channel().channelType === ChannelTypePerson ? undefined : (
          <MentionButton context={context} />
        ),
    },
    {
      sid: "chattoolbar.screenshot",
      sort: 0,
      render: () => <ScreenClipButton invoke={deps.invoke} />,
    },
    {
      sid: "chattoolbar.image",
      sort: 0,
      render: (context) => <FileToolbar context={context} offer="pictures" />,
    },
    {
      // last in the row, after the other modules' buttons (red envelope)
      sid: "chattoolbar.grouplive",
      sort: 10,
      render: (context) => <PageGroupLiveToolbar context={context} />,
    },
  ];
}
