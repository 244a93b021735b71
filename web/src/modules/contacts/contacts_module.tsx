// The contacts module: the contacts screen with its header rows, "添加朋友" in the chat menu and
// the group-creation dialog behind the members grid's add tile and "发起群聊".

import { Ban, UserPlus, Users } from "lucide-react";
import type { ReactNode } from "react";
import {
  AddMembersTile,
  Blacklist,
  ContactsList,
  ContactsListManager,
  FriendAdd,
  GroupSave,
  NewFriend,
  openGroupCreation,
  type ContactsHeaderItem,
} from "../../contacts";
import { EndpointCategory } from "../../core/endpoint_manager";
import type { Module } from "../../core/module_manager";
import { RUZoz } from "../../core/ruzoz";
import { ThemeMode } from "../../core/vn_config";

interface ChannelParam {
  channelID: string;
  channelType: number;
}

export class ContactsModule implements Module {
  id(): string {
    return "ContactsModule";
  }

  init(): void {
    console.info("【ContactsModule】初始化");
    RUZoz.endpointManager.setMethod(
      "contacts.friendapply.change",
      () => ContactsListManager.shared.redraw(),
      { category: EndpointCategory.friendApplyDataChange },
    );

    RUZoz.endpoints.registerContactsHeader("friends.new", (): ContactsHeaderItem => ({
      sid: "friends.new",
      title: "新朋友",
      icon: <UserPlus size={18} />,
      badge: RUZoz.shared.friendApplys.getFriendApplysUnreadCount(),
      onClick: () => RUZoz.routeLeft.push(<NewFriend />),
    }));
    RUZoz.endpoints.registerContactsHeader("groups.save", (): ContactsHeaderItem => ({
      sid: "groups.save",
      title: "保存的群",
      icon: <Users size={18} />,
      onClick: () => RUZoz.routeLeft.push(<GroupSave />),
    }));
    RUZoz.endpoints.registerContactsHeader("contacts.blacklist", (): ContactsHeaderItem => ({
      sid: "contacts.blacklist",
      title: "黑名单",
      icon: <Ban size={18} />,
      onClick: () => RUZoz.routeLeft.push(<Blacklist />),
    }));

    RUZoz.shared.chatMenusRegister("chatmenus.addfriend", () => ({
      title: "添加朋友",
      icon: (
        <UserPlus
          size={16}
          className={
            RUZoz.config.themeMode === ThemeMode.dark ? "text-[#e8eaed]" : "text-[#1f2329]"
          }
        />
      ),
      onClick: () => RUZoz.routeLeft.push(<FriendAdd />),
    }));

    RUZoz.endpoints.registerOrganizationalTool("organizational", (param) => {
      const { channel, render } = param as { channel: ChannelParam; render: ReactNode };
      return <AddMembersTile channel={channel} tile={render} />;
    });
    RUZoz.endpoints.registerOrganizationalLayer("organizationalLayer", (param) => {
      const { channel } = param as { channel: ChannelParam };
      openGroupCreation(channel);
      return undefined;
    });

    RUZoz.route.register("/contacts", () => <ContactsList />);
  }
}
