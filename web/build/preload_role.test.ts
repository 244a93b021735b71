import { roleChunks } from "./preload_role";

const chunk = (fileName: string, imports: string[], facadeModuleId: string | null = null) => ({
  type: "chunk" as const,
  fileName,
  imports,
  facadeModuleId,
});

describe("roleChunks", () => {
  it("gives the role chunk and what it imports, once each, without the entry", () => {
    const bundle = {
      entry: chunk("assets/index.js", [], "/w/src/main.tsx"),
      role: chunk(
        "assets/login.js",
        ["assets/index.js", "assets/toasts.js"],
        "/w/src/app/login.tsx",
      ),
      toasts: chunk("assets/toasts.js", ["assets/index.js", "assets/x.js", "assets/spin.js"]),
      x: chunk("assets/x.js", ["assets/index.js", "assets/spin.js"]),
      spin: chunk("assets/spin.js", ["assets/index.js"]),
      other: chunk("assets/main.js", ["assets/index.js", "assets/big.js"], "/w/src/app/main.tsx"),
      big: chunk("assets/big.js", []),
      css: { type: "asset" as const, fileName: "assets/index.css" },
    };
    expect(roleChunks(bundle, "/src/app/login.tsx", "assets/index.js")).toEqual([
      "assets/login.js",
      "assets/toasts.js",
      "assets/x.js",
      "assets/spin.js",
    ]);
  });

  it("fails the build when no chunk holds the role", () => {
    expect(() => roleChunks({}, "/src/app/login.tsx", "assets/index.js")).toThrow(/login/);
  });
});
