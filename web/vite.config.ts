import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";
import { preloadRole } from "./build/preload_role.ts";
import { taskTrace } from "./build/task_trace.ts";

// The page is served at varnik://app/index.html, so assets are referenced from the root. The
// login window's role chunks are preloaded by the page itself: the login window is the first
// on screen. The scripts are written in ASCII, their Chinese texts as escapes: the engine then
// keeps and parses each script as one byte a character instead of two. A trace build
// (VARNIK_TASK_TRACE=1) records the page's tasks and keeps the code's names readable in their
// stacks.
const trace = process.env.VARNIK_TASK_TRACE === "1";

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), preloadRole("/src/app/login_window.tsx"), taskTrace(trace)],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    minify: !trace,
    rolldownOptions: { output: { charset: "ascii" } },
  },
  test: {
    environment: "node",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    // A screen's test walks many queries of the rendered DOM; on a loaded two-core machine one
    // such test took longer than the default five seconds.
    testTimeout: 20_000,
    // One worker a core (the default leaves one core to the main process, which has little to
    // do: on two cores that halves the speed), each a thread, which starts quicker than a process.
    pool: "threads",
    maxWorkers: "100%",
    include: ["src/**/*.test.{ts,tsx}", "nodeplayer/**/*.test.ts", "build/**/*.test.ts"],
  },
});
