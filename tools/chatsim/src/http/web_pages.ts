// The service's own web pages outside /v1/, as the client frames them: the organisation join
// page. The stand-in shows the invitation it was opened with and, as a page from the web
// would, tries to reach the page that frames it and the client's native message handler;
// what it found is written into its own document (`data-*` of <body>) for the tests to read.

import type { IncomingMessage, ServerResponse } from "node:http";

const JOIN_PAGE = `<!doctype html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>加入组织</title>
<style>body{font:14px system-ui,"Noto Sans CJK SC",sans-serif;margin:16px;color:#1f2329}</style>
</head>
<body>
<p id="invitation"></p>
<script>
  const query = new URLSearchParams(location.search);
  document.getElementById("invitation").textContent =
    "组织 " + (query.get("org_id") || "") + "，邀请人 " + (query.get("uid") || "");
  const found = document.body.dataset;
  try { found.parent = String(Boolean(parent.document.body)); } catch (e) { found.parent = "blocked"; }
  try { found.bridge = String(Boolean(parent.__VARNIK__)); } catch (e) { found.bridge = "blocked"; }
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.varnik;
  found.handler = String(Boolean(handler));
  if (handler) {
    const probe = { kind: "emit", event: "join-page-probe", payload: "from the join page" };
    handler.postMessage(JSON.stringify(probe));
  }
  found.done = "1";
</script>
</body>
</html>
`;

/** Answers GET /web/join_org.html; false for any other path. */
export function serveWebPage(path: string, req: IncomingMessage, res: ServerResponse): boolean {
  if (path !== "web/join_org.html") return false;
  if (req.method !== "GET") {
    res.writeHead(405).end();
    return true;
  }
  res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-cache" });
  res.end(JOIN_PAGE);
  return true;
}
