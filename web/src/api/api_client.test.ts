import { AxiosError, type AxiosAdapter, type InternalAxiosRequestConfig } from "axios";
import { describe, expect, it, vi } from "vitest";
import { silentLogger, type Logger } from "../lib/log";
import type { HttpRequest } from "../native/http";
import { APIClient, type PluginFetch } from "./api_client";
import { APIError } from "./api_error";
import { authFetch } from "./auth_fetch";
import { apiPath, queryString } from "./url";

const BASE = "https://chat.example.test/v1";

interface Answer {
  status: number;
  body: string;
}

function pluginClient(answer: Answer | undefined | Error, token = "tok") {
  const requests: HttpRequest[] = [];
  const fetch: PluginFetch = async (request) => {
    requests.push(request);
    if (answer instanceof Error) throw answer;
    if (!answer) return undefined;
    return {
      status: answer.status,
      statusText: "",
      url: request.url,
      headers: [],
      body: new TextEncoder().encode(answer.body),
    };
  };
  const client = new APIClient({ pluginFetch: fetch, logger: silentLogger });
  client.config.apiURL = BASE;
  client.config.tokenCallback = () => token;
  const logout = vi.fn();
  client.logoutCallback = logout;
  return { client, requests, logout };
}

interface DirectSetup {
  base?: string;
  pageURL?: string;
  logger?: Logger;
}

function directClient(answer: Answer | Error, token = "tok", setup: DirectSetup = {}) {
  const requests: InternalAxiosRequestConfig[] = [];
  const adapter: AxiosAdapter = async (config) => {
    requests.push(config);
    // the browser's adapters report a failed connection as an AxiosError of the request
    if (answer instanceof Error) throw new AxiosError(answer.message, "ERR_NETWORK", config);
    return { data: answer.body, status: answer.status, statusText: "", headers: {}, config };
  };
  const client = new APIClient({
    pluginFetch: null,
    adapter,
    logger: setup.logger ?? silentLogger,
    pageURL: setup.pageURL,
  });
  client.config.apiURL = setup.base ?? BASE;
  client.config.tokenCallback = () => token;
  const logout = vi.fn();
  client.logoutCallback = logout;
  return { client, requests, logout };
}

function capturingLogger(): Logger & { lines: unknown[][] } {
  const lines: unknown[][] = [];
  const keep = (...parts: unknown[]) => void lines.push(parts);
  return { lines, info: keep, warn: keep, error: keep };
}

async function rejection(promise: Promise<unknown>): Promise<APIError> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof APIError) return error;
    throw error;
  }
  throw new Error("resolved");
}

describe("REST client through the HTTP plug-in", () => {
  it.each([
    [500, "", 500, "未知错误"],
    [500, "not json", 500, "未知错误"],
    [400, '{"message":"only message"}', 400, "only message"],
    [400, '{"msg":"m","message":"x"}', 400, "m"],
    [403, '{"msg":""}', 403, "未知错误"],
    [401, '{"msg":"x"}', 401, "未授权"],
    [404, "", 404, "请求地址没有找到"],
    [200, "", 200, "响应解析失败"],
    [200, "{bad", 200, "响应解析失败"],
  ])("status %i with body %j rejects with %i %s", async (status, body, wantStatus, msg) => {
    const { client, logout } = pluginClient({ status, body });
    const error = await rejection(client.get("x"));
    expect([error.status, error.msg, error.method, error.url]).toEqual([
      wantStatus,
      msg,
      "GET",
      `${BASE}/x`,
    ]);
    expect(error.name).toBe("APIError");
    expect(error.message).toBe(`[API ${wantStatus}] GET ${BASE}/x: ${msg}`);
    expect(logout).toHaveBeenCalledTimes(status === 401 ? 1 : 0);
  });

  it.each([
    ["plug-in", "with a token", "tok", false, 1],
    ["plug-in", "without a token", "", false, 0],
    ["plug-in", "without a token, asking to sign out", "", true, 1],
    ["direct", "with a token", "tok", false, 1],
    ["direct", "without a token", "", false, 0],
    ["direct", "without a token, asking to sign out", "", true, 1],
  ])("%s stack: a 401 %s signs out %i time(s)", async (stack, _what, token, asks, logouts) => {
    const answer = { status: 401, body: "" };
    const { client, logout } =
      stack === "plug-in" ? pluginClient(answer, token) : directClient(answer, token);
    const error = await rejection(client.get("common/appconfig", { unauthorizedSignsOut: asks }));
    expect([error.status, error.msg]).toEqual([401, "未授权"]);
    expect(logout).toHaveBeenCalledTimes(logouts);
  });

  it.each([
    [undefined, "请求失败，没有响应"],
    [new Error("connection refused"), "connection refused"],
    [new Error(""), "网络错误"],
  ])("no answer (%s) rejects with status 0", async (answer, msg) => {
    const error = await rejection(pluginClient(answer).client.get("x"));
    expect([error.status, error.msg]).toEqual([0, msg]);
  });

  it.each([
    ['{"data":[1,2]}', [1, 2]],
    ['{"data":null}', null],
    ['{"list":[1]}', { list: [1] }],
    ["[3]", [3]],
    ['{"data":{"id":18446744073709551615}}', { id: 18446744073709551615n }],
  ])("answer %s resolves unwrapped", async (body, result) => {
    await expect(pluginClient({ status: 200, body }).client.get("x")).resolves.toEqual(result);
  });

  it("fills result objects from each element", async () => {
    class Item {
      id = "";
      fill(json: unknown) {
        this.id = String((json as { id: unknown }).id);
      }
    }
    const { client } = pluginClient({
      status: 200,
      body: '{"data":[{"id":9007199254740993},{"id":2}]}',
    });
    const items = await client.get<Item[]>("x", { resp: () => new Item() });
    expect(items.map((i) => i.id)).toEqual(["9007199254740993", "2"]);
    const one = pluginClient({ status: 200, body: '{"id":1}' });
    expect(await one.client.get("x", { resp: () => new Item() })).toEqual(
      Object.assign(new Item(), { id: "1" }),
    );
    const none = pluginClient({ status: 200, body: '{"data":null}' });
    expect(await none.client.get("x", { resp: () => new Item() })).toBeUndefined();
  });

  it.each([
    ["GET", true],
    ["PUT", true],
    ["DELETE", true],
    ["POST", false],
  ] as const)("%s puts param into the query: %s", async (method, inQuery) => {
    const { client, requests } = pluginClient({ status: 200, body: "{}" });
    const opts = { param: { page_index: 1, page_size: 999 } };
    if (method === "GET") await client.get("/friend/apply", opts);
    if (method === "PUT") await client.put("friend/apply", { a: 1 }, opts);
    if (method === "DELETE") await client.delete("friend/apply", opts);
    if (method === "POST") await client.post("friend/apply", { a: 1 }, opts);
    const query = inQuery ? "?page_index=1&page_size=999" : "";
    expect(requests[0]?.url).toBe(`${BASE}/friend/apply${query}`);
    expect(requests[0]?.method).toBe(method);
  });

  it("encodes every query value and appends to a query already in the path", async () => {
    const { client, requests } = pluginClient({ status: 200, body: "{}" });
    await client.get(apiPath`user/search?keyword=${"a&b=c #"}`, {
      param: { v: "x/y", skip: undefined },
    });
    expect(requests[0]?.url).toBe(`${BASE}/user/search?keyword=a%26b%3Dc%20%23&v=x%2Fy`);
  });

  it.each([
    ["POST", undefined, undefined, "{}"],
    ["POST", { id: 18446744073709551615n }, undefined, '{"id":18446744073709551615}'],
    ["PUT", undefined, undefined, "{}"],
    ["PUT", undefined, { name: "n" }, '{"name":"n"}'],
    ["PUT", { name: "b" }, { name: "d" }, '{"name":"b"}'],
    ["DELETE", undefined, undefined, null],
    ["DELETE", undefined, { members: ["u"] }, '{"members":["u"]}'],
    ["GET", undefined, undefined, null],
  ] as const)("%s request %# sends its body", async (method, body, data, sent) => {
    const { client, requests } = pluginClient({ status: 200, body: "{}" });
    if (method === "POST") await client.post("p", body);
    if (method === "PUT") await client.put("p", body, { data });
    if (method === "DELETE") await client.delete("p", { data });
    if (method === "GET") await client.get("p");
    expect(requests[0]?.body).toBe(sent);
    const contentType = requests[0]?.headers?.find(([n]) => n === "Content-Type");
    expect(contentType?.[1]).toBe(sent === null ? undefined : "application/json");
  });

  it.each([
    ["tok", [["token", "tok"]]],
    ["", []],
  ])("token %j gives the headers %j", async (token, headers) => {
    const { client, requests } = pluginClient({ status: 200, body: "{}" }, token);
    await client.get("x");
    expect(requests[0]?.headers).toEqual(headers);
  });

  it("a path with and without its leading '/' names the same address", async () => {
    const { client, requests } = pluginClient({ status: 200, body: "{}" });
    await client.get("/users/1");
    await client.get("users/1");
    expect(requests[0]?.url).toBe(requests[1]?.url);
  });
});

describe("REST client through axios", () => {
  it.each([
    [400, '{"msg":"m"}', "m"],
    [400, "", "请求参数错误"],
    [401, "", "未授权"],
    [404, "", "请求地址没有找到"],
    [500, "", "Request failed with status code 500"],
  ])("status %i rejects with %s", async (status, body, msg) => {
    const { client, logout } = directClient({ status, body });
    const error = await rejection(client.get("x"));
    expect([error.status, error.msg]).toEqual([status, msg]);
    expect(logout).toHaveBeenCalledTimes(status === 401 ? 1 : 0);
  });

  it("sends the token, the query and the JSON body; unwraps without loss", async () => {
    const { client, requests } = directClient({
      status: 200,
      body: '{"data":{"id":18446744073709551615}}',
    });
    await expect(client.put("/groups/1", { name: "n" }, { param: { a: "x y" } })).resolves.toEqual({
      id: 18446744073709551615n,
    });
    const r = requests[0];
    expect(r?.baseURL).toBe(`${BASE}/`);
    expect(r?.url).toBe("groups/1");
    expect(r?.headers.get("token")).toBe("tok");
    expect(r?.data).toBe('{"name":"n"}');
    expect(
      r?.paramsSerializer &&
        typeof r.paramsSerializer === "object" &&
        r.paramsSerializer.serialize?.({ a: "x y" }, {}),
    ).toBe("a=x%20y");
  });

  it("sends no token header when the token is empty", async () => {
    const { client, requests } = directClient({ status: 200, body: "{}" }, "");
    await client.get("x");
    expect(requests[0]?.headers.get("token")).toBeUndefined();
  });

  it("does not send param as a query for POST", async () => {
    const { client, requests } = directClient({ status: 200, body: "{}" });
    await client.post("x", {}, { param: { a: 1 } });
    expect(requests[0]?.params).toBeUndefined();
  });

  it("sends the options' data as the body of a PUT", async () => {
    const { client, requests } = directClient({ status: 200, body: "{}" });
    await client.put("groups/1", undefined, { data: { name: "n" } });
    expect(requests[0]?.data).toBe('{"name":"n"}');
  });

  it.each([
    [500, { status: 500, body: "" }, "Request failed with status code 500"],
    [400, { status: 400, body: '{"msg":"bad"}' }, "bad"],
    [0, new Error("socket hang up"), "socket hang up"],
  ])(
    "a failed direct call (%i) carries its address and method and is written out once",
    async (status, answer, msg) => {
      const logger = capturingLogger();
      const { client } = directClient(answer, "tok", { logger });
      const error = await rejection(
        (await client.direct()).delete("/message", {
          data: [{ message_id: "1" }],
          params: { a: 1 },
        }),
      );
      expect([error.status, error.msg, error.method, error.url]).toEqual([
        status,
        msg,
        "DELETE",
        `${BASE}/message?a=1`,
      ]);
      expect(logger.lines).toHaveLength(1);
      expect(logger.lines[0]).toContain(`${BASE}/message?a=1`);

      const viaClient = capturingLogger();
      const shaped = directClient(answer, "tok", { logger: viaClient });
      const again = await rejection(shaped.client.get("x"));
      expect([again.method, again.url]).toEqual(["GET", `${BASE}/x`]);
      expect(viaClient.lines).toHaveLength(1);
    },
  );

  it("a 200 answer that does not parse rejects with its address, written out", async () => {
    const logger = capturingLogger();
    const { client } = directClient({ status: 200, body: "{bad" }, "tok", { logger });
    const error = await rejection(client.post("message/offset", {}));
    expect([error.status, error.msg, error.method, error.url]).toEqual([
      200,
      "响应解析失败",
      "POST",
      `${BASE}/message/offset`,
    ]);
    expect(logger.lines).toHaveLength(1);
  });
});

describe("the token goes only to the chat service, judged by each request's own address", () => {
  const PAGE = "varnik://app/index.html";
  it.each([
    ["an absolute base, a service path", BASE, "message", true],
    ["an absolute base, another host", BASE, "https://upload.other.test/avatar", false],
    [
      "an absolute base, same host on another port",
      BASE,
      "https://chat.example.test:8443/x",
      false,
    ],
    ["a relative base, a service path", "/v1/", "message", true],
    ["a relative base, another host", "/v1/", "https://chat.example.test/v1/message", false],
  ])("direct stack: %s", async (_name, base, url, sent) => {
    const { client, requests } = directClient({ status: 200, body: "{}" }, "tok", {
      base,
      pageURL: PAGE,
    });
    await (await client.direct()).post(url, {});
    expect(requests[0]?.headers.get("token")).toBe(sent ? "tok" : undefined);
  });

  it("a relative base is the page's own host: REST calls of the browser build carry the token", async () => {
    const { client, requests, logout } = directClient({ status: 200, body: "{}" }, "tok", {
      base: "/v1",
      pageURL: "http://localhost:5173/index.html",
    });
    await client.get("users/1");
    expect(requests[0]?.headers.get("token")).toBe("tok");
    expect(client.baseURL()).toBe("http://localhost:5173/v1/");
    expect(logout).not.toHaveBeenCalled();
  });

  it.each([
    ["a relative base", "/v1/", "/live/rooms", "varnik://app/v1/live/rooms", true],
    ["an absolute base", BASE, "/live/rooms", `${BASE}/live/rooms`, true],
    [
      "a path that leaves the host",
      "https://chat.example.test",
      ".evil.test/x",
      "https://chat.example.test.evil.test/x",
      false,
    ],
  ])("authFetch: %s", async (_name, base, path, url, sent) => {
    const client = new APIClient({ pluginFetch: null, logger: silentLogger, pageURL: PAGE });
    client.config.apiURL = base;
    client.config.tokenCallback = () => "tok";
    const calls: { url: string; headers: string }[] = [];
    await authFetch(path, {}, client, async (args) => {
      calls.push(args);
      return { status: 200, body: "{}" };
    });
    expect(calls[0]?.url).toBe(url);
    expect(JSON.parse(calls[0]?.headers ?? "{}")).toEqual(sent ? { token: "tok" } : {});
  });
});

describe("authFetch", () => {
  it.each([
    ["tok", { a: "b", token: "tok" }],
    ["", { a: "b" }],
  ])("token %j goes through the proxy command", async (token, headers) => {
    const client = new APIClient({ pluginFetch: null, logger: silentLogger });
    client.config.apiURL = BASE + "/";
    client.config.tokenCallback = () => token;
    const calls: unknown[] = [];
    const response = await authFetch(
      "/live/rooms",
      { headers: { a: "b" } },
      client,
      async (args) => {
        calls.push(args);
        return { status: 403, body: '{"code":1,"data":{"id":18446744073709551615}}' };
      },
    );
    expect(calls).toEqual([
      { url: `${BASE}/live/rooms`, method: "GET", headers: JSON.stringify(headers), body: "" },
    ]);
    expect(response.status).toBe(403);
    expect(response.ok).toBe(false);
    expect(await response.json()).toEqual({ code: 1, data: { id: 18446744073709551615n } });
  });
});

describe("URL helpers", () => {
  it.each([
    [{ a: 1, b: "x" }, "a=1&b=x"],
    [{ "k y": "ü/?" }, "k%20y=%C3%BC%2F%3F"],
    [{ a: null, b: undefined, c: true }, "c=true"],
    [{}, ""],
  ])("query %j", (params, text) => {
    expect(queryString(params)).toBe(text);
  });

  it.each([
    ["../admin", "groups/..%2Fadmin/members"],
    ["a/b?c", "groups/a%2Fb%3Fc/members"],
  ])("path value %j stays one segment", (value, path) => {
    expect(apiPath`groups/${value}/members`).toBe(path);
  });
});
