// The chat service's REST client. In the desktop program requests go through the HTTP-client
// plug-in; in the plain browser build, and for the few direct calls, through axios (the direct
// stack, loaded at its first call). Answers are parsed without loss (64-bit ids keep every
// digit) and unwrapped from their `data` member.

import type { AxiosAdapter, AxiosInstance, AxiosResponse } from "axios";
import { isRecord, parseJSON, stringifyJSON } from "../lib/json";
import { consoleLogger, type Logger } from "../lib/log";
import { utf8DecodeLenient } from "../lib/utf8";
import { hasNativeBridge } from "../native/bridge";
import { httpFetch, type HeaderList, type HttpRequest, type HttpResponse } from "../native/http";
import { APIError, errorMessage, failureText } from "./api_error";
import type { DirectStack } from "./direct_stack";
import { absoluteBase, sameOrigin, withQuery, type QueryParams } from "./url";

export type PluginFetch = (request: HttpRequest) => Promise<HttpResponse | undefined>;

export interface Fillable {
  fill(json: unknown): void;
}

export interface RequestOptions {
  /** Query parameters (GET, PUT and DELETE). */
  param?: QueryParams;
  /** The JSON body of a PUT or DELETE given through the options. */
  data?: unknown;
  /** Makes result objects, each filled from one answer (or one element of an array answer). */
  resp?: () => Fillable;
  /**
   * A 401 answer signs out even when the request carried no token (the sign-in status poll).
   * Otherwise only a 401 to a request sent with a token does: before sign-in a refusal is an
   * ordinary failure of that call.
   */
  unauthorizedSignsOut?: boolean;
}

export interface APIClientOptions {
  /** The plug-in's fetch; by default the program's, when the page runs inside it. */
  pluginFetch?: PluginFetch | null;
  /** The axios adapter (tests pass a fake one). */
  adapter?: AxiosAdapter;
  logger?: Logger;
  /**
   * The page's address (by default the page's own `location`): a base address that is not an
   * http(s) address, and every request's address, are resolved against it.
   */
  pageURL?: string;
}

type Method = "GET" | "POST" | "PUT" | "DELETE";

export class APIClientConfig {
  private url = "";
  tokenCallback: (() => string | undefined | null) | undefined;

  constructor(private readonly onURL: (url: string) => void) {}

  get apiURL(): string {
    return this.url;
  }

  /** The base address; "/" is appended when missing. */
  set apiURL(value: string) {
    this.url = value.endsWith("/") ? value : value + "/";
    this.onURL(this.url);
  }
}

function parseBody(text: string): { ok: true; value: unknown } | { ok: false } {
  const parsed = parseJSON(text);
  return parsed.ok ? { ok: true, value: parsed.value } : { ok: false };
}

export class APIClient {
  private static instance: APIClient | undefined;

  /** The one client of the page. */
  static get shared(): APIClient {
    APIClient.instance ??= new APIClient();
    return APIClient.instance;
  }

  readonly config: APIClientConfig;
  /** Called on a 401 answer to a request that carried a token, or that asked for it (signs out). */
  logoutCallback: (() => void) | undefined;
  private readonly log: Logger;
  private directStack: Promise<DirectStack> | undefined;
  private loadedStack: DirectStack | undefined;

  constructor(private readonly options: APIClientOptions = {}) {
    this.log = options.logger ?? consoleLogger("【API】");
    this.config = new APIClientConfig((url) => this.loadedStack?.setBase(url));
  }

  /** The page's own HTTP stack, for the direct calls and the plain browser build. */
  async direct(): Promise<AxiosInstance> {
    return (await this.stack()).http;
  }

  private stack(): Promise<DirectStack> {
    this.directStack ??= import("./direct_stack").then(({ DirectStack }) => {
      this.loadedStack = new DirectStack({
        adapter: this.options.adapter,
        apiURL: () => this.config.apiURL,
        token: () => this.token(),
        isServiceAddress: (url) => this.isServiceAddress(url),
        pageURL: () => this.pageURL(),
        unauthorized: () => this.logoutCallback?.(),
        failed: (error) => this.failed(error),
      });
      return this.loadedStack;
    });
    return this.directStack;
  }

  get<T = unknown>(path: string, opts: RequestOptions = {}): Promise<T> {
    return this.request<T>("GET", path, undefined, opts);
  }

  post<T = unknown>(path: string, body?: unknown, opts: RequestOptions = {}): Promise<T> {
    return this.request<T>("POST", path, body, opts);
  }

  /** The body is `body`, else the options' `data`. */
  put<T = unknown>(path: string, body?: unknown, opts: RequestOptions = {}): Promise<T> {
    return this.request<T>("PUT", path, body === undefined ? opts.data : body, opts);
  }

  delete<T = unknown>(path: string, opts: RequestOptions = {}): Promise<T> {
    return this.request<T>("DELETE", path, undefined, opts);
  }

  /** The token header's value, or undefined when there is no token. */
  token(): string | undefined {
    const token = this.config.tokenCallback?.();
    return token ? token : undefined;
  }

  /** The absolute base address. */
  baseURL(): string {
    return absoluteBase(this.config.apiURL, this.pageURL());
  }

  /**
   * Whether `url` (resolved against the page) is the chat service's: the same scheme, host and
   * port as the base. Only such requests carry the token.
   */
  isServiceAddress(url: string): boolean {
    return sameOrigin(url, this.baseURL(), this.pageURL());
  }

  private pageURL(): string | undefined {
    if (this.options.pageURL !== undefined) return this.options.pageURL;
    return typeof location === "undefined" ? undefined : location.href;
  }

  private pluginFetch(): PluginFetch | undefined {
    if (this.options.pluginFetch !== undefined) return this.options.pluginFetch ?? undefined;
    return hasNativeBridge() ? httpFetch : undefined;
  }

  private request<T>(
    method: Method,
    path: string,
    body: unknown,
    opts: RequestOptions,
  ): Promise<T> {
    const fetch = this.pluginFetch();
    const relative = path.replace(/^\/+/, "");
    const query = method === "POST" ? undefined : opts.param;
    if (!fetch) return this.requestDirect<T>(method, relative, body, opts, query);
    return this.requestPlugin<T>(fetch, method, relative, body, opts, query);
  }

  private async requestPlugin<T>(
    fetch: PluginFetch,
    method: Method,
    relative: string,
    body: unknown,
    opts: RequestOptions,
    query: QueryParams | undefined,
  ): Promise<T> {
    const url = withQuery(this.baseURL() + relative, query);
    const headers: HeaderList = [];
    const token = this.token();
    const withToken = token !== undefined && this.isServiceAddress(url);
    if (withToken) headers.push(["token", token]);
    let text: string | null = null;
    if (method === "POST" || method === "PUT") {
      text = body === undefined || body === null ? "{}" : stringifyJSON(body);
    } else if (method === "DELETE" && opts.data !== undefined) {
      text = stringifyJSON(opts.data);
    }
    if (text !== null) headers.push(["Content-Type", "application/json"]);

    let answer: HttpResponse | undefined;
    try {
      answer = await fetch({ url, method, headers, body: text });
    } catch (error) {
      throw this.failed(new APIError(0, errorMessage(error, "网络错误"), url, method, error));
    }
    if (!answer) throw this.failed(new APIError(0, "请求失败，没有响应", url, method));
    const bodyText = utf8DecodeLenient(answer.body);
    if (answer.status === 401) {
      if (withToken || opts.unauthorizedSignsOut) this.logoutCallback?.();
      throw this.failed(new APIError(401, "未授权", url, method));
    }
    if (answer.status === 404)
      throw this.failed(new APIError(404, "请求地址没有找到", url, method));
    if (answer.status >= 400) {
      throw this.failed(
        new APIError(answer.status, failureText(bodyText, "未知错误"), url, method),
      );
    }
    const parsed = parseBody(bodyText);
    if (!parsed.ok) throw this.failed(new APIError(answer.status, "响应解析失败", url, method));
    return shape(parsed.value, opts) as T;
  }

  private async requestDirect<T>(
    method: Method,
    relative: string,
    body: unknown,
    opts: RequestOptions,
    query: QueryParams | undefined,
  ): Promise<T> {
    let data: string | undefined;
    if (method === "POST" || method === "PUT") {
      data = body === undefined || body === null ? "{}" : stringifyJSON(body);
    } else if (method === "DELETE" && opts.data !== undefined) {
      data = stringifyJSON(opts.data);
    }
    const stack = await this.stack();
    let response: AxiosResponse<string>;
    try {
      response = await stack.http.request<string>({
        method,
        url: relative,
        params: query,
        data,
        headers: data === undefined ? {} : { "Content-Type": "application/json" },
      });
    } catch (error) {
      // the failure hooks have already given it its address and written it out (and signed
      // out on a 401 to a request with a token)
      if (error instanceof APIError) {
        if (error.status === 401 && opts.unauthorizedSignsOut && !this.token()) {
          this.logoutCallback?.();
        }
        throw error;
      }
      const url = withQuery(this.baseURL() + relative, query);
      throw this.failed(new APIError(0, errorMessage(error, "网络错误"), url, method, error));
    }
    const text = typeof response.data === "string" ? response.data : "";
    if (!text) return shape(undefined, opts) as T;
    const parsed = parseBody(text);
    if (!parsed.ok) {
      const url = stack.address(response.config) || undefined;
      throw this.failed(new APIError(response.status, "响应解析失败", url, method));
    }
    return shape(parsed.value, opts) as T;
  }

  private failed(error: APIError): APIError {
    this.log.warn("请求失败", error.method ?? "", error.url ?? "", error.status, error.msg);
    return error;
  }
}

/** The `data` member of an object answer, else the answer; filled into `resp` objects. */
export function shape(answer: unknown, opts: RequestOptions): unknown {
  const result = isRecord(answer) && "data" in answer ? answer.data : answer;
  const make = opts.resp;
  if (!make) return result;
  if (Array.isArray(result)) {
    return result.map((item: unknown) => {
      const obj = make();
      obj.fill(item);
      return obj;
    });
  }
  if (result === undefined || result === null || result === "") return undefined;
  const obj = make();
  obj.fill(result);
  return obj;
}
