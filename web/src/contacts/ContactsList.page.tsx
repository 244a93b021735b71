// The contacts screen (`/contacts`): "联系人" with the search field, the header rows, then the
// friends under their index letters. A click opens the person conversation; a right click offers
// the user page and sharing the contact as a card.

import { useContext, useState, type ReactNode } from "react";
import type { Contact } from "../core/data_source";
import { OpenChannelContext } from "../core/open_channel";
import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { SearchField } from "../ui/SearchField";
import { showToast } from "../ui/toast";
import { ContactsContextMenu } from "./ContactsContextMenu";
import { contactDisplayName } from "./contacts_index";
import { ContactsListVM } from "./contacts_list_vm";
import type { Point } from "./context_menu";
import type { ContactsHeaderItem } from "./header_rows";
import { contactsListPort } from "./ports.page";
import { sendContactCard } from "./share_card";

export function ContactsList() {
  const vm = useProviderListener(() => new ContactsListVM(contactsListPort()));
  const [menu, setMenu] = useState<{ at: Point; contact: Contact } | undefined>();
  const open = useContext(OpenChannelContext);
  const headers = RUZoz.endpoints.contactsHeaders<ContactsHeaderItem>();

  const share = (contact: Contact) =>
    RUZoz.shared.baseContext?.showConversationSelect((chosen) => {
      if (chosen.length === 0) return;
      void Promise.all(chosen.map((c) => sendContactCard(c, contact))).then(() =>
        showToast("info", "分享成功！"),
      );
    }, "分享名片");

  return (
    <>
      <div className="flex h-full flex-col" data-testid="contacts-list">
        <div className="flex h-[52px] flex-none items-center bg-[var(--vn-bg-secondary)] px-4 text-[14px] font-medium text-[var(--vn-text)]">
          联系人
        </div>
        <div className="px-3 pb-2">
          <SearchField value={vm.keyword} onChange={(text) => vm.search(text)} />
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">
          {headers.map((h) => (
            <HeaderRow key={h.sid} item={h} />
          ))}
          {vm.groups.map((group) =>
            group.items.map((contact, i) => (
              <ContactRow
                key={contact.uid}
                letter={i === 0 ? group.letter : undefined}
                contact={contact}
                icon={vm.identityIcon(contact)}
                selected={open?.channelType === ChannelTypePerson && open.channelID === contact.uid}
                onClick={() =>
                  RUZoz.endpoints.showConversation(new Channel(contact.uid, ChannelTypePerson))
                }
                onContextMenu={(at) => setMenu({ at, contact })}
              />
            )),
          )}
        </div>
      </div>
      {menu && (
        <ContactsContextMenu
          at={menu.at}
          onClose={() => setMenu(undefined)}
          entries={[
            {
              title: "查看资料",
              onClick: () => RUZoz.shared.baseContext?.showUserInfo(menu.contact.uid),
            },
            { title: "分享给朋友...", onClick: () => share(menu.contact) },
          ]}
        />
      )}
    </>
  );
}

function HeaderRow({ item }: { item: ContactsHeaderItem }) {
  return (
    <button
      type="button"
      data-testid={`contacts-header-${item.sid}`}
      onClick={item.onClick}
      className="flex h-14 w-full items-center gap-3 px-4 text-left transition outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)]"
    >
      <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-md bg-[var(--vn-theme)] text-white">
        {item.icon}
      </span>
      <span className="min-w-0 flex-1 truncate text-[14px] text-[var(--vn-text)]">
        {item.title}
      </span>
      {(item.badge ?? 0) > 0 && (
        <span className="min-w-[18px] rounded-full bg-[var(--vn-danger)] px-1.5 text-center text-[11px] leading-[18px] text-white">
          {item.badge}
        </span>
      )}
    </button>
  );
}

function ContactRow({
  letter,
  contact,
  icon,
  selected,
  onClick,
  onContextMenu,
}: {
  letter: string | undefined;
  contact: Contact;
  icon: string | undefined;
  selected: boolean;
  onClick(): void;
  onContextMenu(at: Point): void;
}): ReactNode {
  return (
    <>
      {letter && (
        <div
          className="px-4 pt-3 pb-1 text-[12px] font-medium text-[var(--vn-text-secondary)]"
          data-testid="contacts-letter"
        >
          {letter}
        </div>
      )}
      <div
        role="button"
        tabIndex={0}
        data-testid="contacts-row"
        data-uid={contact.uid}
        aria-selected={selected}
        onClick={onClick}
        onKeyDown={(e) => {
          if (e.key === "Enter") onClick();
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          onContextMenu({ x: e.clientX, y: e.clientY });
        }}
        className={`flex h-14 w-full cursor-pointer items-center gap-3 px-4 transition outline-none focus-visible:bg-[var(--vn-hover)] ${
          selected ? "bg-[var(--vn-selected)]" : "hover:bg-[var(--vn-hover)]"
        }`}
      >
        <VnAvatar
          channel={new Channel(contact.uid, ChannelTypePerson)}
          style={{ width: 36, height: 36 }}
        />
        <span className="min-w-0 truncate text-[14px] text-[var(--vn-text)]">
          {contactDisplayName(contact)}
        </span>
        {icon && <img src={icon} alt="" className="h-[18px] w-auto shrink-0" />}
      </div>
    </>
  );
}
