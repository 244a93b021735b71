// The one error type of REST calls: the HTTP status (0 when there was no answer) and the text
// to show.

export class APIError extends Error {
  override readonly name = "APIError";

  constructor(
    readonly status: number,
    readonly msg: string,
    readonly url?: string,
    readonly method?: string,
    override readonly cause?: unknown,
  ) {
    super(`[API ${status}]${url ? ` ${method ?? ""} ${url}` : ""}: ${msg}`);
  }
}
