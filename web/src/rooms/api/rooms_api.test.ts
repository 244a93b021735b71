// The rooms' envelope, the calls table and the enter answer's own reading.

import { describe, expect, it, vi } from "vitest";
import { AuthResponse, type AuthFetchInit } from "../../api";
import { createRoomsApi, fireLeaveRoom, unwrapResponse, type RoomsApi } from "./rooms_api";

function fake(status = 200, body = '{"code":0,"data":{"list":[]}}') {
  const calls: string[] = [];
  const api = createRoomsApi(async (path: string, init: AuthFetchInit) => {
    calls.push(`${init.method ?? "GET"} ${path}`);
    return new AuthResponse(status, body);
  });
  return { api, calls };
}

async function outcome(promise: Promise<unknown>) {
  try {
    return { value: await promise };
  } catch (error) {
    const e = error as Error & { banned?: boolean };
    return { error: e.message, name: e.name, banned: e.banned };
  }
}

describe("unwrapResponse", () => {
  it.each([
    [200, '{"code":0,"data":{"a":1}}', { value: { a: 1 } }],
    [500, '{"code":0}', { error: "API failed: 500" }],
    [200, '{"code":7,"message":"房间已关闭"}', { error: "房间已关闭" }],
    [200, '{"code":1}', { error: "API error code: 1" }],
  ])("%i %s", async (status, body, expected) => {
    const log = vi.fn();
    const got = await outcome(unwrapResponse(new AuthResponse(status, body), "/live/x", log));
    expect(got).toMatchObject(expected);
    expect(log).toHaveBeenCalledTimes(status === 200 && !("value" in expected) ? 1 : 0);
  });
});

const room = "r/1 ?";
const enc = encodeURIComponent(room);

describe("the rooms calls", () => {
  it.each<[string, (api: RoomsApi) => Promise<unknown>, string]>([
    ["categories", (a) => a.fetchLotteryTypes(), "GET /live/room-categories"],
    ["rooms, nothing given", (a) => a.fetchLiveRooms(), "GET /live/rooms"],
    [
      "rooms in the listed order",
      (a) => a.fetchLiveRooms({ page_size: 100, keyword: "百 家", page: 1, status: 1 }),
      "GET /live/rooms?status=1&keyword=%E7%99%BE%20%E5%AE%B6&page=1&page_size=100",
    ],
    ["enter", (a) => a.joinRoom(room), `POST /live/rooms/${enc}/enter`],
    ["leave", (a) => a.leaveRoom(room), `POST /live/rooms/${enc}/leave`],
    [
      "token",
      (a) => a.fetchRoomToken(room, "u&1", "小明", false),
      `GET /live/rooms/${enc}/token?user_id=u%261&user_name=%E5%B0%8F%E6%98%8E&is_host=false`,
    ],
    ["members", (a) => a.fetchRoomMembers(room), `GET /live/rooms/${enc}/members`],
    ["issues", (a) => a.fetchBaccaratIssues(room), `GET /live/issues/baccarat/${enc}`],
    [
      "orders",
      (a) => a.fetchOrders({ page: 2, winning_status: 2, room_id: room, end_date: "2026-12-15" }),
      `GET /live/orders?room_id=${enc}&winning_status=2&end_date=2026-12-15&page=2`,
    ],
    ["config", (a) => a.fetchChannelConfig(room), `GET /live/channels/${enc}/config`],
    ["points", (a) => a.fetchMemberPointBalance(room), `GET /live/channels/${enc}/points`],
    [
      "cash-backs",
      (a) => a.fetchMemberCashbackBalance(room),
      `GET /live/channels/${enc}/cashbacks`,
    ],
  ])("%s", async (_, call, request) => {
    const { api, calls } = fake();
    await call(api);
    expect(calls).toEqual([request]);
  });

  it.each<[string, (api: RoomsApi) => Promise<unknown>, unknown]>([
    ["categories", (a) => a.fetchLotteryTypes(), { list: [] }],
    ["members", (a) => a.fetchRoomMembers("r"), []],
    ["points", (a) => a.fetchMemberPointBalance("r"), []],
    ["enter", (a) => a.joinRoom("r"), {}],
  ])("%s with empty data", async (_, call, value) => {
    const { api } = fake(200, '{"code":0,"data":null}');
    expect(await call(api)).toEqual(value);
  });

  it("sorts issues by their round number, unparsable ones first", async () => {
    const issues = ["B-d-1-10", "B-d-1-2", "bad", "B-d-2-1"].map((issue_number) => ({
      issue_number,
    }));
    const { api } = fake(200, JSON.stringify({ code: 0, data: issues }));
    const sorted = await api.fetchBaccaratIssues("r");
    expect(sorted.map((i) => i.issue_number)).toEqual(["bad", "B-d-2-1", "B-d-1-2", "B-d-1-10"]);
  });

  it.each([
    [403, '{"code":403,"message":"你因刷屏被拉黑"}', { error: "你因刷屏被拉黑", banned: true }],
    [403, "<html>Forbidden</html>", { error: "你已被该房间拉黑，无法进入", banned: true }],
    [403, '{"code":403}', { error: "你已被该房间拉黑，无法进入", name: "RoomEnterBannedError" }],
    [502, "bad gateway", { error: "API failed: 502", banned: undefined }],
    [200, '{"code":1}', { error: "API error code: 1", banned: undefined }],
    [
      200,
      '{"code":0,"data":{"muted_until":"2027-01-01T00:00:00Z"}}',
      { value: { muted_until: "2027-01-01T00:00:00Z" } },
    ],
  ])("enter answered %i %s", async (status, body, expected) => {
    const { api } = fake(status, body);
    expect(await outcome(api.joinRoom("r"))).toMatchObject(expected);
  });
});

describe("fireLeaveRoom", () => {
  it("posts keep-alive with the token and swallows failures", async () => {
    const fetch = vi.fn(async () => {
      throw new Error("offline");
    });
    await fireLeaveRoom("r 1", { baseURL: () => "http://svc/v1/", token: () => "t0k", fetch });
    expect(fetch).toHaveBeenCalledWith("http://svc/v1/live/rooms/r%201/leave", {
      method: "POST",
      keepalive: true,
      headers: { token: "t0k" },
    });
  });
});
