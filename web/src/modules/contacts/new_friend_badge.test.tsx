// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContactsList } from "../../contacts";
import { RUZoz } from "../../core/ruzoz";
import { ContactsModule } from "./contacts_module";

afterEach(() => {
  vi.restoreAllMocks();
  RUZoz.loginInfo.token = undefined;
  RUZoz.loginInfo.uid = undefined;
});

/** The contacts screen of a signed-in user whose service counts two unread requests. */
function contactsScreen() {
  new ContactsModule().init();
  RUZoz.loginInfo.token = "t";
  RUZoz.loginInfo.uid = "u_me";
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(RUZoz.apiClient, "get").mockImplementation(async (path: string) =>
    path === "/user/reddot/friendApply" ? { count: 2 } : [],
  );
  const del = vi.spyOn(RUZoz.apiClient, "delete").mockResolvedValue({});
  render(<ContactsList />);
  return { row: screen.getByTestId("contacts-header-friends.new"), del };
}

describe("the contacts screen's 新朋友 row", () => {
  it("shows the unread count of friend requests as soon as it is stored", async () => {
    const { row } = contactsScreen();
    expect(row).toHaveTextContent(/^新朋友$/);
    await act(() => RUZoz.shared.friendApplys.setFriendApplysUnreadCount());
    expect(row).toHaveTextContent("新朋友2");
  });

  it("drops the count once the requests are read, the screen still mounted", async () => {
    const { row, del } = contactsScreen();
    await act(() => RUZoz.shared.friendApplys.setFriendApplysUnreadCount());
    expect(row).toHaveTextContent("新朋友2");
    await act(() => RUZoz.shared.friendApplys.friendApplyMarkAllReaded());
    expect(row).toHaveTextContent(/^新朋友$/);
    expect(del).toHaveBeenCalledWith("/user/reddot/friendApply");
  });
});
