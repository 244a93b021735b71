// The text box at the bottom of a conversation: @-mentions with a suggestion list, Enter sends,
// Ctrl+Enter starts a new line, the 1,000-character limit. It hands the formatted text and the
// mention record to the screen; it never sends by itself.

import hotkeys from "hotkeys-js";
import { AtSign } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Mention, MentionsInput, type SuggestionDataItem } from "react-mentions";
import { showToast } from "../../ui/toast";
import type { MessageInputContext } from "../screen/conversation_context";
import {
  MENTION_ALL_UID,
  TOO_LONG_TEXT,
  mentionForSend,
  mentionMarkup,
  sameMembers,
  submitInput,
  type MentionEntry,
} from "./compose";
import { mentionInputStyle, mentionStyle, placeholderBoxStyle } from "./input_style";

export interface InputMember {
  uid: string;
  name: string;
  /** The avatar address of the member's person channel. */
  avatar?: string;
}

export interface MessageInputProps {
  /** The conversation's members without the signed-in user. */
  members: readonly InputMember[];
  /** The rendered toolbar row. */
  toolbar: ReactNode;
  onContext(input: MessageInputContext): void;
  onSend(text: string, mention?: { all: boolean; uids: string[] }): void;
  /** The error toast (the page's toasts by default). */
  toast?(text: string): void;
  /** The avatar address of a member's person channel, for a member without one. */
  avatarOf(uid: string): string;
}

/** One row of the suggestion list. */
export interface MemberSuggestionDataItem extends SuggestionDataItem {
  icon?: string;
}

export const HOTKEY_SCOPE = "messageInput";
const NEW_LINE_KEYS = "ctrl+enter";
// the list opens on an "@" followed by anything but quotes, blanks and "@"
const MENTION_TRIGGER = /(@([^"'\s@]*))$/;
const PLACEHOLDER = "发送消息...";

/**
 * The box renders again only when its props change: the screen above it renders on every change
 * of the message list, and the mention box measures its text area after each render.
 */
export const MessageInput = memo(function MessageInput({
  members,
  toolbar,
  onContext,
  onSend,
  toast,
  avatarOf,
}: MessageInputProps) {
  const showError = useCallback(
    (text: string) => (toast ?? ((t: string) => showToast("error", t)))(text),
    [toast],
  );
  const [value, setValue] = useState("");
  const valueRef = useRef(value);
  const cache = useRef(new Map<string, MentionEntry>());
  const box = useRef<HTMLTextAreaElement | null>(null);

  // A change made from outside the box (insertions, the new line, emptying after a send) draws
  // the box anew, so that its record of the caret starts from the new text.
  const [revision, setRevision] = useState(0);
  const update = useCallback((next: string) => {
    valueRef.current = next;
    setValue(next);
  }, []);
  const replace = useCallback(
    (next: string) => {
      update(next);
      setRevision((r) => r + 1);
    },
    [update],
  );

  const focusAtEnd = useCallback(() => {
    setTimeout(() => {
      const el = box.current;
      if (!el) return;
      el.focus();
      const end = el.value.length;
      el.setSelectionRange(end, end);
    }, 0);
  }, []);

  const send = useCallback(() => {
    const result = submitInput(valueRef.current, cache.current);
    if (result.kind === "tooLong") {
      showError(TOO_LONG_TEXT);
      return;
    }
    if (result.kind === "send") onSend(result.text, mentionForSend(result.mention));
    cache.current = new Map();
    replace("");
    focusAtEnd();
  }, [focusAtEnd, onSend, replace, showError]);

  const input = useMemo<MessageInputContext>(
    () => ({
      text: () => valueRef.current,
      insertText: (text) => {
        replace(valueRef.current + text);
        focusAtEnd();
      },
      addMention: (uid, name) => {
        if (!name) return;
        cache.current.set(name, { uid, name });
        replace(valueRef.current + mentionMarkup(name));
        focusAtEnd();
      },
      focus: () => focusAtEnd(),
    }),
    [focusAtEnd, replace],
  );

  useEffect(() => {
    onContext(input);
  }, [input, onContext]);

  useEffect(() => {
    const previousFilter = hotkeys.filter;
    // the binding fires inside the text box
    hotkeys.filter = () => true;
    hotkeys(NEW_LINE_KEYS, { scope: HOTKEY_SCOPE }, (event) => {
      event.preventDefault();
      replace(valueRef.current + "\n");
      focusAtEnd();
    });
    hotkeys.setScope(HOTKEY_SCOPE);
    return () => {
      hotkeys.unbind(NEW_LINE_KEYS, HOTKEY_SCOPE);
      hotkeys.filter = previousFilter;
    };
  }, [focusAtEnd, replace]);

  const suggestions = useMemo<MemberSuggestionDataItem[]>(
    () =>
      members.length === 0
        ? []
        : [
            { id: MENTION_ALL_UID, display: "所有人" },
            ...members.map((m) => ({
              id: m.uid,
              display: m.name,
              icon: m.avatar ?? avatarOf(m.uid),
            })),
          ],
    [members, avatarOf],
  );

  return (
    <InputFrame
      testId="message-input"
      toolbar={toolbar}
      button={<SendButton disabled={value === ""} onClick={send} />}
    >
      <MentionsInput
        key={revision}
        value={value}
        inputRef={box}
        placeholder={PLACEHOLDER}
        allowSuggestionsAboveCursor
        forceSuggestionsAboveCursor
        a11ySuggestionsListLabel="提及成员"
        style={mentionInputStyle}
        onChange={(_event, next) => update(next)}
        onKeyDown={(event: React.KeyboardEvent) => {
          if (event.key === "Tab") {
            event.preventDefault();
            return;
          }
          if (event.key === "Enter" && !event.ctrlKey) {
            event.preventDefault();
            send();
          }
        }}
      >
        <Mention
          trigger={MENTION_TRIGGER}
          data={suggestions}
          markup="@[__display__]"
          displayTransform={(_id, display) => "@" + display}
          appendSpaceOnAdd
          style={mentionStyle}
          onAdd={(id, display) => {
            cache.current.set(display, { uid: String(id), name: display });
          }}
          renderSuggestion={(item, _search, highlighted, _index, focused) => (
            <SuggestionRow item={item as MemberSuggestionDataItem} focused={focused}>
              {highlighted}
            </SuggestionRow>
          )}
        />
      </MentionsInput>
    </InputFrame>
  );
}, sameInputProps);

/**
 * The input's place while the conversation's first rows are drawn: the same size as the input
 * with an empty box and toolbar row, so that nothing moves when the input replaces it.
 */
export function MessageInputPlaceholder() {
  return (
    <InputFrame
      testId="message-input-placeholder"
      toolbar={null}
      button={<SendButton disabled onClick={undefined} />}
    >
      <div style={placeholderBoxStyle} aria-hidden>
        {PLACEHOLDER}
      </div>
    </InputFrame>
  );
}

function InputFrame({
  testId,
  toolbar,
  button,
  children,
}: {
  testId: string;
  toolbar: ReactNode;
  button: ReactNode;
  children: ReactNode;
}) {
  return (
    <div data-testid={testId} className="flex flex-col border-t border-[var(--vn-border)]">
      <div className="flex h-9 items-center gap-1 px-3">{toolbar}</div>
      <div className="flex items-end gap-2 px-3 pb-3">
        <div className="min-w-0 flex-1">{children}</div>
        {button}
      </div>
    </div>
  );
}

function SendButton({
  disabled,
  onClick,
}: {
  disabled: boolean;
  onClick: (() => void) | undefined;
}) {
  return (
    <button
      type="button"
      data-testid={onClick ? "send-button" : undefined}
      disabled={disabled}
      onClick={onClick}
      className="h-8 shrink-0 rounded-md bg-[var(--vn-theme)] px-4 text-sm font-medium text-white transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 focus-visible:outline-none disabled:opacity-50"
    >
      发送
    </button>
  );
}

/** The same props: the members compared by what the suggestion list shows of them. */
function sameInputProps(a: MessageInputProps, b: MessageInputProps): boolean {
  return (
    a.toolbar === b.toolbar &&
    a.onContext === b.onContext &&
    a.onSend === b.onSend &&
    a.toast === b.toast &&
    a.avatarOf === b.avatarOf &&
    sameMembers(a.members, b.members)
  );
}

function SuggestionRow({
  item,
  focused,
  children,
}: {
  item: MemberSuggestionDataItem;
  focused: boolean;
  children: ReactNode;
}) {
  const everybody = String(item.id) === MENTION_ALL_UID;
  return (
    <div
      data-testid="mention-suggestion"
      className={`flex h-9 items-center gap-2 px-3 text-sm text-[var(--vn-text)] ${
        focused ? "bg-[var(--vn-hover)]" : ""
      }`}
    >
      {everybody ? (
        <span className="flex h-6 w-6 items-center justify-center rounded-full bg-[var(--vn-theme)] text-white">
          <AtSign size={14} />
        </span>
      ) : item.icon ? (
        <img src={item.icon} alt="" className="h-6 w-6 rounded-full object-cover" />
      ) : (
        <span className="h-6 w-6 rounded-full bg-[var(--vn-bg-tertiary)]" />
      )}
      <span className="truncate">{children}</span>
    </div>
  );
}
