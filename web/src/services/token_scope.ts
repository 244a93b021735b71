// The sign-in token goes only to the chat service: a download carries it when the address's
// origin (scheme, host, port, parsed) is the REST base's origin, never to any other host named
// in a message or a channel's logo. The native side drops it for other hosts as well.

import { APIClient } from "../api/api_client";
import { sameOrigin } from "../api/url";

/** The REST base's absolute address. */
export type BaseSource = () => string;

export const restBase: BaseSource = () => APIClient.shared.baseURL();

/** `token` when `url` lies on the chat service's origin, else null. */
export function tokenForURL(
  url: string,
  token: string | null | undefined,
  base: BaseSource = restBase,
): string | null {
  if (!token) return null;
  const page = typeof location === "undefined" ? undefined : location.href;
  return sameOrigin(url, base(), page) ? token : null;
}
