// A trace build of the page (VARNIK_TASK_TRACE=1 at `npm run build`): the task tracer
// (src/test/task_trace.ts) becomes the first script of index.html, so that it records the
// page's tasks from the start (bench/e2e/run trace). A product build has no trace of it.

import type { Plugin } from "vite";

export const TASK_TRACE_MODULE = "/src/test/task_trace.ts";

export function taskTrace(enabled: boolean): Plugin | undefined {
  if (!enabled) return undefined;
  return {
    name: "varnik-task-trace",
    apply: "build",
    transformIndexHtml: {
      order: "pre",
      handler: () => [
        {
          tag: "script",
          attrs: { type: "module", src: TASK_TRACE_MODULE },
          injectTo: "head-prepend",
        },
      ],
    },
  };
}
