import { describe, expect, it } from "vitest";
import { ContactsListManager, type ContactsHeaderItem } from "../../contacts";
import { EndpointCategory } from "../../core/endpoint_manager";
import { RUZoz } from "../../core/ruzoz";
import { Channel } from "../../im/model/channel";
import { AdvancedModule } from "../advanced/advanced_module";
import { GroupManagerModule } from "../group_manager/group_manager_module";
import { ContactsModule } from "./contacts_module";

describe("the people and group modules", () => {
  it("register the contacts rows, the chat menu entry, the route and the management sections in order", () => {
    for (const module of [new ContactsModule(), new GroupManagerModule(), new AdvancedModule()]) {
      RUZoz.shared.registerModule(module);
    }
    const rows = RUZoz.endpoints.contactsHeaders<ContactsHeaderItem>();
    expect(rows.map((r) => [r.sid, r.title])).toEqual([
      ["friends.new", "新朋友"],
      ["groups.save", "保存的群"],
      ["contacts.blacklist", "黑名单"],
    ]);
    const menus = RUZoz.shared.chatMenus<{ title: string }>(undefined).map((m) => m.title);
    expect(menus).toContain("添加朋友");
    expect(RUZoz.route.get("/contacts")).toBeTruthy();
    let redraws = 0;
    ContactsListManager.shared.setRedraw(() => redraws++);
    RUZoz.endpointManager.invokes(EndpointCategory.friendApplyDataChange);
    ContactsListManager.shared.setRedraw(undefined);
    expect(redraws).toBe(1);

    // a page of a plain member of a group: no 群管理 row, and no management sections
    const page = {
      routeData: () => ({
        channel: new Channel("g1", 2),
        channelInfo: undefined,
        subscribers: [],
        subscriberAll: [],
        subscriberOfMe: { uid: "me", role: 0 },
        refresh: () => {},
      }),
    };
    expect(RUZoz.shared.channelManages(page)).toEqual([]);
    const ownerPage = {
      ...page,
      routeData: () => ({ ...page.routeData(), subscriberOfMe: { uid: "me", role: 1 } }),
    };
    expect(RUZoz.shared.channelManages(ownerPage)).toHaveLength(7);
    const managerPage = {
      ...page,
      routeData: () => ({ ...page.routeData(), subscriberOfMe: { uid: "me", role: 2 } }),
    };
    expect(RUZoz.shared.channelManages(managerPage)).toHaveLength(4);
  });
});
