// The organisation join page of the chat service.

/**
 * The join page's address: the REST base without its trailing "v1/", then the page, with the
 * query values encoded. Only a page of the service itself (an http or https base) is shown.
 */
export function joinOrgPageURL(
  apiBase: string,
  orgId: string,
  uid: string,
  code: string,
): string | undefined {
  let root: URL;
  try {
    root = new URL(apiBase.replace(/v1\/?$/, ""));
  } catch {
    return undefined;
  }
  if (root.protocol !== "http:" && root.protocol !== "https:") return undefined;
  const base = root.href.endsWith("/") ? root.href : root.href + "/";
  const query = new URLSearchParams({ org_id: orgId, uid, code });
  return `${base}web/join_org.html?${query.toString()}`;
}
