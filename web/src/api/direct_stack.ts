// The page's own HTTP stack of the REST client (axios): the direct calls, and every call of the
// plain browser build. It is a chunk of its own, loaded at the first such call, so that the
// first chunk of every window goes without it.

import axios, {
  AxiosHeaders,
  type AxiosAdapter,
  type AxiosInstance,
  type AxiosRequestConfig,
  type AxiosResponse,
} from "axios";
import { resolveAddress, withQuery, type QueryParams } from "./url";
import { APIError, errorMessage, failureText } from "./api_error";

/** What the stack asks of its REST client. */
export interface DirectHooks {
  adapter?: AxiosAdapter;
  /** The base address as configured (relative or absolute). */
  apiURL(): string;
  token(): string | undefined;
  isServiceAddress(url: string): boolean;
  pageURL(): string | undefined;
  /** A 401 answer to a request that went out with a token. */
  unauthorized(): void;
  /** Writes a failure out and gives it back. */
  failed(error: APIError): APIError;
}

/** Whether a request of the direct stack went out with the `token` header. */
function sentToken(config: AxiosRequestConfig | undefined): boolean {
  const headers = config?.headers;
  if (!headers) return false;
  const value = headers instanceof AxiosHeaders ? headers.get("token") : headers.token;
  return typeof value === "string" && value !== "";
}

export class DirectStack {
  readonly http: AxiosInstance;

  constructor(private readonly hooks: DirectHooks) {
    this.http = axios.create({
      adapter: hooks.adapter,
      baseURL: hooks.apiURL(),
      responseType: "text",
      transformResponse: [(data: unknown) => data],
      validateStatus: () => true,
      paramsSerializer: { serialize: (params: QueryParams) => withQuery("", params).slice(1) },
    });
    this.http.interceptors.request.use((request) => {
      if (request.url) request.url = request.url.replace(/^\/+/, "");
      const token = hooks.token();
      // decided by where the request really goes: a call to another host never carries it
      if (token && hooks.isServiceAddress(this.address(request)))
        request.headers.set("token", token);
      return request;
    });
    this.http.interceptors.response.use(
      (response) => this.judge(response),
      (error: unknown) => {
        if (error instanceof APIError) return Promise.reject(error);
        const config = axios.isAxiosError(error) ? error.config : undefined;
        const status = axios.isAxiosError(error) ? (error.response?.status ?? 0) : 0;
        return Promise.reject(this.failure(config, status, errorMessage(error, "未知错误"), error));
      },
    );
  }

  /** Follows the client's base address. */
  setBase(url: string): void {
    this.http.defaults.baseURL = url;
  }

  /** The full address of a request, resolved against the page. */
  address(config: AxiosRequestConfig | undefined): string {
    if (!config) return "";
    let uri: string;
    try {
      uri = this.http.getUri(config);
    } catch {
      return config.url ?? "";
    }
    return resolveAddress(uri, this.hooks.pageURL())?.href ?? uri;
  }

  /** The failure hook: statuses of 400 and more reject. */
  private judge(response: AxiosResponse): AxiosResponse | Promise<never> {
    const status = response.status;
    if (status < 400) return response;
    const body = typeof response.data === "string" ? response.data : "";
    let msg: string;
    if (status === 400) msg = failureText(body, "请求参数错误");
    else if (status === 401) {
      if (sentToken(response.config)) this.hooks.unauthorized();
      msg = "未授权";
    } else if (status === 404) msg = "请求地址没有找到";
    else msg = `Request failed with status code ${status}`;
    return Promise.reject(this.failure(response.config, status, msg));
  }

  /** A failure with the request's full address and method, written out. */
  private failure(
    config: AxiosRequestConfig | undefined,
    status: number,
    msg: string,
    cause?: unknown,
  ): APIError {
    const url = this.address(config) || undefined;
    const method = config?.method ? config.method.toUpperCase() : undefined;
    return this.hooks.failed(new APIError(status, msg, url, method, cause));
  }
}
