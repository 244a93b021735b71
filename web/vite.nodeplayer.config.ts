import { defineConfig } from "vite";

// The live window's stream player: one classic script that defines the global `NodePlayer`,
// built beside the page into dist/nodeplayer/.
export default defineConfig({
  publicDir: false,
  build: {
    outDir: "dist/nodeplayer",
    emptyOutDir: false,
    lib: {
      entry: "nodeplayer/node_player.ts",
      name: "NodePlayer",
      formats: ["iife"],
      fileName: () => "NodePlayer.min.js",
    },
  },
});
