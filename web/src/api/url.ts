// REST addresses: every value placed in a path or a query is percent-encoded, so that an id or
// a keyword cannot change which resource a request names.

import { ChannelTypeGroup, ChannelTypePerson } from "../im/model/channel";

export type QueryParams = Record<string, unknown>;

function queryValue(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "bigint" || typeof value === "boolean") {
    return String(value);
  }
  return JSON.stringify(value) ?? "";
}

/** "name=value" pairs joined by "&"; absent (undefined or null) values are left out. */
export function queryString(params: QueryParams): string {
  return Object.entries(params)
    .filter(([, v]) => v !== undefined && v !== null)
    .map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(queryValue(v))}`)
    .join("&");
}

/** Appends a query to an address that may already carry one. */
export function withQuery(url: string, params: QueryParams | undefined): string {
  if (!params) return url;
  const query = queryString(params);
  if (!query) return url;
  return url + (url.includes("?") ? "&" : "?") + query;
}

/**
 * A REST path with its values percent-encoded:
 * apiPath`groups/${groupNo}/members/${uid}` or apiPath`user/search?keyword=${keyword}`.
 */
export function apiPath(parts: TemplateStringsArray, ...values: unknown[]): string {
  let out = parts[0] ?? "";
  values.forEach((value, i) => {
    out += encodeURIComponent(queryValue(value)) + (parts[i + 1] ?? "");
  });
  return out;
}

/**
 * A channel's logo as the service gives it (a path or an address, without the avatar version:
 * the avatar rule adds that), else the service's avatar path of a person (type 1) or a group
 * (type 2); "" for other channels.
 */
export function serviceLogo(
  given: string,
  channel: { channelID: string; channelType: number },
): string {
  if (given) return given;
  if (channel.channelType === ChannelTypePerson) return apiPath`users/${channel.channelID}/avatar`;
  if (channel.channelType === ChannelTypeGroup) return apiPath`groups/${channel.channelID}/avatar`;
  return "";
}

/** An address resolved against the page's address (relative addresses name the page's host). */
export function resolveAddress(url: string, page: string | undefined): URL | undefined {
  try {
    return new URL(url, page);
  } catch {
    return undefined;
  }
}

/**
 * The base address as an absolute one: an http(s) base as it is, any other resolved against the
 * page (a base "/v1/" on the page varnik://app/index.html is varnik://app/v1/).
 */
export function absoluteBase(apiURL: string, page: string | undefined): string {
  if (apiURL.startsWith("http")) return apiURL;
  return resolveAddress(apiURL, page)?.href ?? apiURL;
}

/**
 * Whether two addresses share scheme, host and port, each resolved against the page first
 * (compared parsed, never as prefixes). An address that does not parse shares no origin.
 */
export function sameOrigin(a: string, b: string, page?: string): boolean {
  const x = resolveAddress(a, page);
  const y = resolveAddress(b, page);
  return !!x && !!y && x.protocol === y.protocol && x.host === y.host;
}
