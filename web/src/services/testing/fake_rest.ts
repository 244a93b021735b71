// A scripted REST client for the data sources' tests: answers by "METHOD path", every call
// recorded with its body or options.

import type { DirectClient, RestClient } from "../datasource/rest";

export interface RestCall {
  method: string;
  path: string;
  body?: unknown;
  opts?: unknown;
}

type Answer = (call: RestCall) => unknown;

export class FakeRest implements RestClient {
  readonly calls: RestCall[] = [];
  private readonly answers = new Map<string, Answer>();

  on(method: string, path: string, answer: Answer | unknown): this {
    this.answers.set(
      `${method} ${path}`,
      typeof answer === "function" ? (answer as Answer) : () => answer,
    );
    return this;
  }

  private async call(call: RestCall): Promise<never> {
    this.calls.push(call);
    const answer = this.answers.get(`${call.method} ${call.path}`);
    return (answer ? await answer(call) : undefined) as never;
  }

  get<T>(path: string, opts?: unknown): Promise<T> {
    return this.call({ method: "GET", path, opts });
  }
  post<T>(path: string, body?: unknown): Promise<T> {
    return this.call({ method: "POST", path, body });
  }
  put<T>(path: string, body?: unknown): Promise<T> {
    return this.call({ method: "PUT", path, body });
  }
  delete<T>(path: string, opts?: unknown): Promise<T> {
    return this.call({ method: "DELETE", path, opts });
  }
  /** The direct calls, recorded as "DIRECT DELETE" and "DIRECT POST". */
  direct(): DirectClient {
    return {
      deleteWithBody: async (path, body) =>
        void (await this.call({ method: "DIRECT DELETE", path, body })),
      post: async (path, body) => void (await this.call({ method: "DIRECT POST", path, body })),
    };
  }
}
