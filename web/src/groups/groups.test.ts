import { Subscriber } from "../im/managers/channel_info";
import {
  approvalURL,
  blacklistedMembers,
  ManageSection,
  managerLines,
  plainMembers,
  showsGroupManagerRow,
  showsReceiptRow,
  transferCandidates,
  visibleManageSections,
} from "./manage_rules";

function member(uid: string, role = 0, status = 1): Subscriber {
  const m = new Subscriber();
  m.uid = uid;
  m.name = uid;
  m.role = role;
  m.status = status;
  return m;
}

describe("group management", () => {
  it.each([
    [2, 1, true, Object.values(ManageSection)],
    [
      2,
      2,
      true,
      [
        ManageSection.invite,
        ManageSection.mute,
        ManageSection.prohibitAddFriend,
        ManageSection.blacklist,
      ],
    ],
    [2, 0, false, []],
    [1, 1, false, []],
  ])("channel type %i, role %i: row %s, sections %j", (type, role, row, sections) => {
    expect(showsGroupManagerRow(type, role)).toBe(row);
    expect(visibleManageSections(type, role)).toEqual(sections);
  });

  it.each([
    [1, true],
    [2, true],
    [3, false],
  ])("the receipt switch in channel type %i: %s", (type, shown) => {
    expect(showsReceiptRow(type)).toBe(shown);
  });

  const members = [
    member("owner", 1),
    member("me", 2),
    member("fileHelper"),
    member("u_10000"),
    member("plain"),
    member("banned", 0, 2),
    member("manager", 2),
  ];

  it("the pickers leave out whom they must", () => {
    const uids = (list: Subscriber[]) => list.map((m) => m.uid);
    expect(uids(transferCandidates(members, "me", ["fileHelper", "u_10000"]))).toEqual([
      "owner",
      "plain",
      "banned",
      "manager",
    ]);
    expect(uids(plainMembers(members))).toEqual(["fileHelper", "u_10000", "plain"]);
    expect(uids(blacklistedMembers(members))).toEqual(["banned"]);
  });

  it("the owner's line of the managers list has no remove button", () => {
    expect(managerLines(members).map((l) => [l.member.uid, l.removable])).toEqual([
      ["owner", false],
      ["me", true],
      ["manager", true],
    ]);
  });

  it.each([
    [{ url: "https://example.com/confirm?x=1" }, "https://example.com/confirm?x=1"],
    [{ url: "http://127.0.0.1:8090/v1/x" }, "http://127.0.0.1:8090/v1/x"],
    [{ url: "javascript:alert(1)" }, undefined],
    [{ url: "file:///etc/passwd" }, undefined],
    [{ url: "varnik://app/index.html" }, undefined],
    [{ url: "" }, undefined],
    [{}, undefined],
    ["https://example.com", undefined],
  ])("the approval answer %j opens %s", (answer, url) => {
    expect(approvalURL(answer)).toBe(url);
  });
});
