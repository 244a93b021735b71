// The centred notices (system texts, revokes, screenshots) and the fixed bubbles (burn after
// reading, end-to-end messages, unknown types). Every text is drawn as text.

import { SystemContent } from "../../../im/model/contents/basic";
import { UnknownContent } from "../../../im/model/contents/unknown";
import type { MessageWrap } from "../../../data/message_wrap";
import { usePersonInfo, type CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { senderDisplayName } from "../frame/frame_layout";
import {
  FLAME_TEXT,
  revokeTip,
  screenshotNotice,
  SIGNAL_TEXT,
  unknownMessageText,
} from "../../../data/notice_texts";

interface CellProps {
  message: MessageWrap;
  context: CellContext;
}

function CentredNotice({ text }: { text: string }) {
  return (
    <div className="flex justify-center px-6 py-1.5">
      <span className="max-w-[80%] rounded-md bg-[var(--vn-bg-tertiary)] px-2 py-0.5 text-center text-xs whitespace-pre-wrap text-[var(--vn-text-secondary)]">
        {text}
      </span>
    </div>
  );
}

export function SystemCell({ message }: CellProps) {
  const content = message.content;
  const text = content instanceof SystemContent ? content.displayText : content.conversationDigest;
  return text ? <CentredNotice text={text} /> : null;
}

export function RevokeCell({ message, context }: CellProps) {
  const revoker = message.revoker || message.fromUID;
  // re-rendered when the revoker's or the author's information arrives
  usePersonInfo(context, revoker);
  usePersonInfo(context, message.fromUID);
  const { tip } = revokeTip({
    selfUid: context.selfUid(),
    revoker,
    author: message.fromUID,
    titleOf: (uid) => context.personInfo(uid)?.title,
  });
  return <CentredNotice text={tip} />;
}

export function ScreenshotCell({ message, context }: CellProps) {
  const obj = message.content.contentObj ?? {};
  const fromUid = typeof obj.from_uid === "string" && obj.from_uid ? obj.from_uid : message.fromUID;
  const fromName = typeof obj.from_name === "string" ? obj.from_name : "";
  usePersonInfo(context, fromUid);
  const text = screenshotNotice({
    selfUid: context.selfUid(),
    fromUid,
    fromName,
    displayName: (uid) => {
      const display = context.personInfo(uid)?.orgData.displayName;
      return typeof display === "string" ? display : undefined;
    },
    title: (uid) => senderDisplayName(context.personInfo(uid)) || undefined,
  });
  return <CentredNotice text={text} />;
}

function FixedBubble({ message, context, text }: CellProps & { text: string }) {
  return (
    <MessageBase message={message} context={context}>
      <span className="text-sm">{text}</span>
    </MessageBase>
  );
}

export function FlameMessageCell(props: CellProps) {
  return <FixedBubble {...props} text={FLAME_TEXT} />;
}

export function SignalMessageCell(props: CellProps) {
  return <FixedBubble {...props} text={SIGNAL_TEXT} />;
}

export function UnknownCell(props: CellProps) {
  const content = props.message.content;
  const real = content instanceof UnknownContent ? content.realContentType : content.contentType;
  return <FixedBubble {...props} text={unknownMessageText(real)} />;
}
