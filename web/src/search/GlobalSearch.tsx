// The global search: the keyword field, the tabs and the result lists ("聊天" with contacts,
// groups and messages; "联系人"; "群组"; "文件"). Scrolling to the bottom loads the next page.

import { FileText, Search, X } from "lucide-react";
import type { ReactNode, UIEvent } from "react";
import { getTimeStringAutoShort2 } from "../data/date_texts";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { useProviderListener } from "../data/use_provider_listener";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { Spinner } from "../ui/Spinner";
import { fileIconColor, fileSizeText, fileTypeOf } from "./file_helper";
import { highlightName, parseMarks, stripMarks } from "./highlight";
import { Highlighted } from "./Highlighted";
import type { SearchKind } from "./search_click";
import { fileOf, messageDigest, type SearchChannel, type SearchMessage } from "./search_records";
import { GlobalSearchVM, type SearchDeps } from "./search_vm";
import { useSearchDeps } from "./search_deps.page";

export interface GlobalSearchProps {
  channel?: Channel;
  onClose?: () => void;
  onClick(item: SearchChannel | SearchMessage, kind: SearchKind): void;
  /** The page's services unless given (tests). */
  deps?: SearchDeps;
}

function SectionTitle({ children }: { children: ReactNode }) {
  return (
    <div className="px-5 pt-3 pb-1 text-[12px] font-medium text-[var(--vn-text-secondary)]">
      {children}
    </div>
  );
}

function ResultRow({
  children,
  onClick,
  testId,
}: {
  children: ReactNode;
  onClick(): void;
  testId: string;
}) {
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      className="flex w-full items-center gap-3 px-5 py-2 text-left outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)]"
    >
      {children}
    </button>
  );
}

function ChannelRow({
  item,
  keyword,
  kind,
  onClick,
}: {
  item: SearchChannel;
  keyword: string;
  kind: "contacts" | "group";
  onClick: GlobalSearchProps["onClick"];
}) {
  return (
    <ResultRow testId="search-channel" onClick={() => onClick(item, kind)}>
      <VnAvatar
        channel={new Channel(item.channel_id, item.channel_type)}
        style={{ width: 36, height: 36, flex: "none" }}
      />
      <span className="truncate text-[14px] text-[var(--vn-text)]">
        <Highlighted pieces={highlightName(item.channel_name, keyword)} />
      </span>
    </ResultRow>
  );
}

function MessageRow({
  vm,
  item,
  onClick,
}: {
  vm: GlobalSearchVM;
  item: SearchMessage;
  onClick: GlobalSearchProps["onClick"];
}) {
  const channel = new Channel(item.channel.channel_id, item.channel.channel_type);
  const sender =
    item.channel.channel_type !== ChannelTypePerson ? vm.senderName(item.from_uid) : undefined;
  return (
    <ResultRow testId="search-message" onClick={() => onClick(item, "message")}>
      <VnAvatar channel={channel} style={{ width: 36, height: 36, flex: "none" }} />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="flex items-center gap-2">
          <span className="min-w-0 flex-1 truncate text-[14px] text-[var(--vn-text)]">
            <Highlighted pieces={parseMarks(item.channel.channel_name)} />
          </span>
          <span className="flex-none text-[12px] text-[var(--vn-text-secondary)]">
            {item.timestamp ? getTimeStringAutoShort2(item.timestamp * 1000, true) : ""}
          </span>
        </span>
        <span className="truncate text-[13px] text-[var(--vn-text-secondary)]">
          {sender !== undefined && <span>{sender}: </span>}
          <Highlighted pieces={parseMarks(messageDigest(item))} />
        </span>
      </span>
    </ResultRow>
  );
}

function FileRow({
  vm,
  item,
  onClick,
}: {
  vm: GlobalSearchVM;
  item: SearchMessage;
  onClick: GlobalSearchProps["onClick"];
}) {
  const file = fileOf(item);
  const colour = fileIconColor(fileTypeOf(stripMarks(file.name)));
  const details = [
    vm.senderName(item.from_uid) ?? "",
    stripMarks(item.channel.channel_name),
    fileSizeText(file.size),
    item.timestamp ? getTimeStringAutoShort2(item.timestamp * 1000, true) : "",
  ].filter((part) => part !== "");
  return (
    <ResultRow testId="search-file" onClick={() => onClick(item, "file")}>
      <span
        className="flex h-10 w-10 flex-none items-center justify-center rounded-md text-white"
        style={{ background: colour }}
      >
        <FileText size={20} />
      </span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-[14px] text-[var(--vn-text)]">
          <Highlighted pieces={parseMarks(file.name)} />
        </span>
        <span className="truncate text-[12px] text-[var(--vn-text-secondary)]">
          {details.join(" · ")}
        </span>
      </span>
    </ResultRow>
  );
}

function Results({ vm, onClick }: { vm: GlobalSearchVM; onClick: GlobalSearchProps["onClick"] }) {
  const result = vm.searchResult;
  if (!result) {
    return (
      <div className="flex justify-center pt-10">
        <Spinner size={24} />
      </div>
    );
  }
  const key = vm.selectedTabKey;
  const friends = key === "all" || key === "contacts" ? result.friends : [];
  const groups = key === "all" || key === "groups" ? result.groups : [];
  const messages = key === "all" || key === "files" ? result.messages : [];
  if (friends.length + groups.length + messages.length === 0) {
    return (
      <div className="pt-16 text-center text-[13px] text-[var(--vn-text-secondary)]">
        没有找到相关结果
      </div>
    );
  }
  const titled = key === "all";
  return (
    <>
      {friends.length > 0 && (
        <section>
          {titled && <SectionTitle>联系人</SectionTitle>}
          {friends.map((f) => (
            <ChannelRow
              key={`f-${f.channel_id}`}
              item={f}
              keyword={vm.keyword}
              kind="contacts"
              onClick={onClick}
            />
          ))}
        </section>
      )}
      {groups.length > 0 && (
        <section>
          {titled && <SectionTitle>群组</SectionTitle>}
          {groups.map((g) => (
            <ChannelRow
              key={`g-${g.channel_id}`}
              item={g}
              keyword={vm.keyword}
              kind="group"
              onClick={onClick}
            />
          ))}
        </section>
      )}
      {messages.length > 0 && (
        <section>
          {titled && <SectionTitle>消息</SectionTitle>}
          {messages.map((m, i) =>
            key === "files" ? (
              <FileRow key={`${m.message_idstr}-${i}`} vm={vm} item={m} onClick={onClick} />
            ) : (
              <MessageRow key={`${m.message_idstr}-${i}`} vm={vm} item={m} onClick={onClick} />
            ),
          )}
        </section>
      )}
      {vm.loadMoreing && (
        <div className="flex justify-center py-3">
          <Spinner size={18} />
        </div>
      )}
    </>
  );
}

export function GlobalSearch({ channel, onClose, onClick, deps }: GlobalSearchProps) {
  const live = useSearchDeps();
  const vm = useProviderListener(() => new GlobalSearchVM(deps ?? live, channel));
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const el = event.currentTarget;
    if (el.scrollTop + el.clientHeight >= el.scrollHeight - 4) vm.loadMore();
  };
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="search-panel">
      <div className="flex flex-none items-center gap-2 px-4 pt-4 pb-2">
        <label className="flex h-9 flex-1 items-center gap-2 rounded-lg bg-[var(--vn-bg-secondary)] px-3 focus-within:ring-2 focus-within:ring-[var(--vn-theme)]">
          <Search size={16} className="text-[var(--vn-text-secondary)]" />
          <input
            autoFocus
            aria-label="搜索"
            placeholder="搜索"
            data-testid="search-input"
            className="min-w-0 flex-1 bg-transparent text-[14px] text-[var(--vn-text)] outline-none placeholder:text-[var(--vn-text-secondary)]"
            onChange={(event) => vm.inputChanged(event.currentTarget.value)}
            onCompositionStart={() => vm.compositionStart()}
            onCompositionEnd={(event) => vm.compositionEnd(event.currentTarget.value)}
          />
        </label>
        {onClose && (
          <button
            type="button"
            aria-label="关闭"
            title="关闭"
            data-testid="search-close"
            onClick={onClose}
            className="inline-flex h-8 w-8 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
          >
            <X size={18} />
          </button>
        )}
      </div>
      <div role="tablist" className="flex flex-none gap-1 border-b border-[var(--vn-border)] px-4">
        {vm.tabs.map((tab) => (
          <button
            key={tab.key}
            type="button"
            role="tab"
            aria-selected={vm.selectedTabKey === tab.key}
            data-testid={`search-tab-${tab.key}`}
            onClick={() => vm.selectTab(tab.key)}
            className={`-mb-px border-b-2 px-3 py-2 text-[13px] outline-none focus-visible:bg-[var(--vn-hover)] ${
              vm.selectedTabKey === tab.key
                ? "border-[var(--vn-theme)] font-medium text-[var(--vn-theme)]"
                : "border-transparent text-[var(--vn-text-secondary)] hover:text-[var(--vn-text)]"
            }`}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div
        className="min-h-0 flex-1 overflow-y-auto pb-2"
        onScroll={onScroll}
        data-testid="search-results"
      >
        <Results vm={vm} onClick={onClick} />
      </div>
    </div>
  );
}
