import { describe, expect, it, vi } from "vitest";
import { ContactsListManager, type ContactsHeaderItem } from "../../contacts";
import { EndpointCategory } from "../../core/endpoint_manager";
import { RUZoz } from "../../core/ruzoz";
import { Channel } from "../../im/model/channel";
import { AdvancedModule } from "../advanced/advanced_module";
import { GroupManagerModule } from "../group_manager/group_manager_module";
import { ContactsModule } from "./contacts_module";

describe("the people and group modules", () => {
  it("register the contacts rows, the chat menu entry, the route and the management sections in order", () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    for (const module of [new ContactsModule(), new GroupManagerModule(), new AdvancedModule()]) {
      RUZoz.shared.registerModule(module);
    }
    // each start line is one text: the tag and the word without a space between them
    expect(info.mock.calls.filter((c) => String(c[0]).endsWith("初始化"))).toEqual([
      ["【ContactsModule】初始化"],
      ["【GroupManagerModule】初始化"],
      ["【AdvancedModule】初始化"],
    ]);
    info.mockRestore();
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
