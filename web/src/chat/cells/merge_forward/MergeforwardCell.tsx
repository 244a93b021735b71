// A merged-forward message: the card with its title, up to four records and the footer; a click
// opens the record list (in a dialog the conversation screen provides).

import { useEffect, useState, type ReactNode } from "react";
import { MergeforwardContent } from "../../../im/model/contents/merge_forward";
import { MessageImage } from "../../../im/model/contents/media";
import type { Message } from "../../../im/model/message";
import type { MessageWrap } from "../../../data/message_wrap";
import { PersonAvatar } from "../frame/PersonAvatar";
import { getTimeStringAutoShort2 } from "../../../data/date_texts";
import type { CellContext } from "../cell_context";
import { mergeForwardImageBox } from "../frame/box_scaling";
import { MessageBase } from "../frame/MessageBase";
import { MessageTrail } from "../frame/MessageTrail";
import {
  mergeForwardPreview,
  mergeForwardTimeSpan,
  mergeForwardTitle,
  showsRecordAvatar,
} from "./merge_forward_texts";

/** Re-renders whenever any channel information arrives, asking for the authors not known yet. */
function useAuthors(context: CellContext, uids: readonly string[]): void {
  const [, setVersion] = useState(0);
  const key = uids.join(",");
  useEffect(() => {
    for (const uid of new Set(key.split(",")))
      if (uid && !context.personInfo(uid)) context.requestPersonInfo(uid);
    return context.onChannelInfo(() => setVersion((v) => v + 1));
  }, [context, key]);
}

function contentOf(message: MessageWrap): MergeforwardContent {
  return message.content instanceof MergeforwardContent
    ? message.content
    : new MergeforwardContent();
}

export function MergeforwardCell({
  message,
  context,
  openRecords,
}: {
  message: MessageWrap;
  context: CellContext;
  /** Shows the record list in a dialog. */
  openRecords(list: ReactNode): void;
}) {
  const content = contentOf(message);
  useAuthors(
    context,
    content.msgs.map((m) => m.fromUID),
  );
  const title = mergeForwardTitle(content);
  const lines = mergeForwardPreview(
    content,
    (uid) => context.personInfo(uid)?.title,
    (record) => message.carriedDigest(record),
  );
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <button
        type="button"
        onClick={() => openRecords(<MergeforwardMessageList message={message} context={context} />)}
        data-testid="merge-forward-card"
        className="w-64 rounded-xl bg-[var(--vn-bg)] p-3 text-left text-[var(--vn-text)] shadow-sm"
      >
        <div className="truncate text-sm font-medium">{title}</div>
        <div className="mt-1 flex flex-col text-xs text-[var(--vn-text-secondary)]">
          {lines.map((line, i) => (
            <span key={i} className="truncate">
              {line}
            </span>
          ))}
        </div>
        <div className="mt-2 flex items-center justify-between border-t border-[var(--vn-border)] pt-1 text-xs text-[var(--vn-text-secondary)]">
          <span>聊天记录</span>
          <MessageTrail message={message} timeStyle={{ color: "var(--vn-text-secondary)" }} />
        </div>
      </button>
    </MessageBase>
  );
}

function RecordContent({
  message,
  record,
  context,
}: {
  /** The merged-forward message, whose mask the records' texts are shown through. */
  message: MessageWrap;
  record: Message;
  context: CellContext;
}) {
  const c = record.content;
  if (c instanceof MessageImage && (c.url || ("previewData" in c && c.previewData))) {
    const box = mergeForwardImageBox({ width: c.width || 250, height: c.height || 250 });
    const src = c.url
      ? context.imageURL(c.url)
      : String((c as { previewData?: string }).previewData ?? "");
    return (
      <img
        src={src}
        alt=""
        style={{ width: box.width, height: box.height }}
        className="rounded-lg"
      />
    );
  }
  return <span className="text-sm whitespace-pre-wrap">{message.carriedDigest(c)}</span>;
}

/** The record list: the time span, then one row per record. */
export function MergeforwardMessageList({
  message,
  context,
}: {
  message: MessageWrap;
  context: CellContext;
}) {
  const content = contentOf(message);
  const records = content.msgs;
  useAuthors(
    context,
    records.map((m) => m.fromUID),
  );
  return (
    <div className="flex flex-col" data-testid="merge-forward-records">
      <div className="border-b border-[var(--vn-border)] px-4 py-3 text-center text-sm font-medium">
        {mergeForwardTitle(content)}
      </div>
      <div className="py-2 text-center text-xs text-[var(--vn-text-secondary)]">
        {mergeForwardTimeSpan(records)}
      </div>
      {records.map((record, i) => (
        <div key={`${record.messageID}-${i}`} className="flex gap-3 px-4 py-2">
          <div className="w-9 shrink-0">
            {showsRecordAvatar(records, i) && <PersonAvatar uid={record.fromUID} size={36} />}
          </div>
          <div className="flex min-w-0 flex-1 flex-col gap-1">
            <div className="flex justify-between text-xs text-[var(--vn-text-secondary)]">
              <span>{context.personInfo(record.fromUID)?.title ?? ""}</span>
              <span>{getTimeStringAutoShort2(record.timestamp * 1000, true)}</span>
            </div>
            <RecordContent message={message} record={record} context={context} />
          </div>
        </div>
      ))}
    </div>
  );
}
