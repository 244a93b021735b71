// The common data source's calls that starting a session needs (the IM address, the contacts
// sync and image addresses), until the data-source module installs the full one.

import { apiPath } from "../api";
import type { APIClient } from "../api";
import { isRecord } from "../lib/json";
import type { CommonDataSource, Contact } from "../core/data_source";

function text(value: unknown): string {
  return typeof value === "string"
    ? value
    : value === undefined || value === null
      ? ""
      : String(value);
}

export function sessionDataSource(
  api: APIClient,
  uid: () => string | undefined,
  avatarUser: (uid: string) => string,
): CommonDataSource {
  return {
    async imConnectAddrs() {
      const answer = await api.get(apiPath`users/${uid() ?? ""}/im`);
      const record = isRecord(answer) ? answer : {};
      return [text(record.wss_addr) || text(record.ws_addr)];
    },
    async contactsSync(version) {
      const answer = await api.get("friend/sync", { param: { version, api_version: "1" } });
      if (!Array.isArray(answer)) return [];
      return answer.filter(isRecord).map((item): Contact => ({
        uid: text(item.uid),
        name: text(item.name),
        remark: text(item.remark),
        version: item.version === undefined ? undefined : text(item.version),
        avatar: avatarUser(text(item.uid)),
        status: typeof item.status === "number" ? item.status : 0,
        follow: typeof item.follow === "number" ? item.follow : 0,
        vercode: text(item.vercode),
      }));
    },
    getImageURL(path) {
      if (/^https?:\/\//i.test(path)) return path;
      return (
        api.baseURL() +
        path
          .replace(/^\/+/, "")
          .replace(/^api\/v1\//i, "")
          .replace(/^v1\//i, "")
      );
    },
  };
}
