// @vitest-environment jsdom
// The contacts screen as the user opens it: the friends are listed from the first frame, when
// nothing else comes to redraw the screen, and a change of the list before the mount shows too.

import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ContactsList } from "../contacts";
import type { Contact } from "../core/data_source";
import { RUZoz } from "../core/ruzoz";
import { channelInfoQueue } from "../data/channel_info_queue";
import { REDAD } from "../im/client";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { ContactsListVM, type ContactsListPort } from "./contacts_list_vm";

const friend = (uid: string, name: string, remark = ""): Contact => ({
  uid,
  name,
  remark,
  follow: 1,
  status: 1,
});

const rowNames = () => screen.queryAllByTestId("contacts-row").map((r) => r.textContent);

let kept: Contact[];
beforeEach(() => {
  kept = RUZoz.dataSource.contactsList;
  vi.spyOn(console, "info").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  RUZoz.dataSource.contactsList = kept;
  vi.restoreAllMocks();
});

describe("the contacts screen", () => {
  it("lists the friends when their information was fetched just before and nothing else comes", async () => {
    RUZoz.dataSource.contactsList = [
      friend("u_bob", "Bob 鲍勃"),
      friend("u_carol", "Carol 卡罗", "卡罗同学"),
    ];
    // the conversation list asked for both a moment ago: the queue fetches neither again
    for (const uid of ["u_bob", "u_carol"]) {
      channelInfoQueue().markFresh(new Channel(uid, ChannelTypePerson));
    }
    const fetch = vi.spyOn(REDAD.shared().channelManager, "fetchChannelInfo");
    render(<ContactsList />);
    expect(rowNames()).toEqual(["Bob 鲍勃", "卡罗同学"]);
    expect(screen.getAllByTestId("contacts-letter").map((l) => l.textContent)).toEqual(["B", "K"]);
    // and they stay once the screen has mounted and settled
    await act(async () => {});
    expect(rowNames()).toEqual(["Bob 鲍勃", "卡罗同学"]);
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("ContactsListVM at mount", () => {
  function port(list: { current: Contact[] }): ContactsListPort {
    return {
      contacts: () => list.current,
      onContactsChange: () => () => {},
      onChannelInfo: () => () => {},
      channelInfo: () => undefined,
      requestChannelInfo: () => {},
    };
  }

  it.each([
    ["the list as it was at the first frame: no second drawing", false, 0, ["Bob"]],
    ["a list changed before the mount: drawn once more", true, 1, ["Bob", "Dave"]],
  ])("%s", async (_, changed, redraws, names) => {
    const list = { current: [friend("u_bob", "Bob")] };
    const vm = new ContactsListVM(port(list));
    let drawn = 0;
    vm.listen(() => drawn++);
    if (changed) list.current = [...list.current, friend("u_dave", "Dave")];
    vm.didMount();
    await waitFor(() => expect(drawn).toBe(redraws));
    await new Promise((r) => setTimeout(r, 0));
    expect(drawn).toBe(redraws);
    expect(vm.groups.flatMap((g) => g.items.map((c) => c.name))).toEqual(names);
    vm.didUnMount();
  });
});
