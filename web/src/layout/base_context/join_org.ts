// The organisation join page of the chat service.

/** The join page's address: the REST base without its trailing "v1/", then the page. */
export function joinOrgPageURL(apiBase: string, orgId: string, uid: string, code: string): string {
  const root = apiBase.replace(/v1\/?$/, "");
  const query = new URLSearchParams({ org_id: orgId, uid, code });
  return `${root.endsWith("/") ? root : root + "/"}web/join_org.html?${query.toString()}`;
}
