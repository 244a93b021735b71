// A build step of the page: index.html names the chunks of one window role as module preloads,
// so that the window of that role fetches and parses them beside the entry chunk instead of in
// a second round trip once the entry has read the window's label.

import type { Plugin } from "vite";

interface ChunkInfo {
  type: "chunk" | "asset";
  fileName: string;
  facadeModuleId?: string | null;
  imports?: string[];
}

/** The role chunk of `moduleSuffix` and every chunk it imports statically, entry excluded. */
export function roleChunks(
  bundle: Record<string, ChunkInfo>,
  moduleSuffix: string,
  entryFile: string,
): string[] {
  const chunks = Object.values(bundle).filter((item) => item.type === "chunk");
  const role = chunks.find((chunk) => chunk.facadeModuleId?.endsWith(moduleSuffix));
  if (!role) throw new Error(`no chunk holds ${moduleSuffix}`);
  const byName = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
  const found: string[] = [];
  const visit = (fileName: string) => {
    if (fileName === entryFile || found.includes(fileName)) return;
    found.push(fileName);
    for (const imported of byName.get(fileName)?.imports ?? []) visit(imported);
  };
  visit(role.fileName);
  return found;
}

/**
 * Adds `<link rel="modulepreload">` for the chunks of the role module `moduleSuffix`, and one for
 * the entry chunk itself: the build's import helper preloads a dynamic import's chunks unless a
 * link names them already, and the entry (a script, not a link) would be fetched once more at
 * every dynamic import that needs it.
 */
export function preloadRole(moduleSuffix: string): Plugin {
  return {
    name: "varnik-preload-role",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        if (!ctx.bundle || !ctx.chunk) return;
        const base = "/";
        const entry = ctx.chunk.fileName;
        return [entry, ...roleChunks(ctx.bundle, moduleSuffix, entry)].map((fileName) => ({
          tag: "link",
          attrs: { rel: "modulepreload", crossorigin: true, href: base + fileName },
          injectTo: "head",
        }));
      },
    },
  };
}
