// The import rule of the front end, checked by scripts/check_imports.js in `npm run lint`
// (web/README.md explains the layers).
//
// Each folder of src/ sits on one layer and imports only from the layers below its own. Features
// share one layer: a feature imports another only through that feature's index.ts(x). The script
// adds that no two folders of src/ import each other, directly or round about.

/** The layers from the bottom up; the folders of one entry share a layer. */
const LAYERS = [
  ["lib"],
  ["native", "storage"],
  ["im"],
  ["api"],
  ["data"],
  ["services"],
  ["ui"],
  ["core"],
  [
    "chat",
    "conversation_list",
    "search",
    "channel_settings",
    "image_viewer",
    "pickers",
    "gateway",
    "contacts",
    "groups",
    "pinned",
    "files",
    "wallet",
    "rooms",
  ],
  ["layout"],
  ["windows"],
  ["modules"],
  ["app"],
];

const FEATURES = LAYERS[8];
/** Files at the top of src/ (main.tsx, index.css) boot the page and may import anything. */
const TOP = "^src/[^/]+$";

const anyOf = (folders) => `^src/(${folders.join("|")})/`;
const known = LAYERS.flat();

/** Per layer: its folders may import those of the layers below and their own folder. */
const layerRules = LAYERS.slice(0, -1).map((folders, index) => ({
  name: `layer-${folders.join("-")}`,
  comment: `${folders.join(", ")} import only from ${LAYERS.slice(0, index).flat().join(", ") || "nothing of src/"}`,
  severity: "error",
  from: { path: anyOf(folders) },
  to: {
    path: "^src/",
    pathNot: [anyOf(LAYERS.slice(0, index).flat()), "^src/$1/", TOP].concat(
      // a feature's reach into another feature is the next rule's business
      folders === FEATURES ? [anyOf(FEATURES)] : [],
    ),
  },
}));

/**
 * Above the core, only page files (named `*.page.ts(x)`) reach the application object and the
 * native platform; components get what they need as props or through a page file's hook.
 */
const PAGE_FILE = "\\.page\\.tsx?$";
const ABOVE_CORE = ["ui", ...FEATURES, "layout", "windows"];

const rules = [
  ...layerRules,
  {
    name: "feature-through-index",
    comment: "a feature imports another feature only through that feature's index.ts(x)",
    severity: "error",
    from: { path: `^src/(${FEATURES.join("|")})/` },
    to: {
      path: anyOf(FEATURES),
      pathNot: ["^src/$1/", `^src/(${FEATURES.join("|")})/index\\.tsx?$`],
    },
  },
  {
    name: "page-files-only",
    comment: "above the core, only *.page.ts(x) files import core/ruzoz and native/",
    severity: "error",
    from: {
      path: anyOf(ABOVE_CORE),
      pathNot: [PAGE_FILE, "\\.test\\.tsx?$", "/testing/"],
    },
    to: { path: ["^src/core/ruzoz\\.ts$", "^src/native/"], dependencyTypesNot: ["type-only"] },
  },
  {
    name: "known-folder",
    comment: "every folder of src/ has a layer: add a new one to LAYERS",
    severity: "error",
    from: { path: "^src/[^/]+/", pathNot: [anyOf(known), "^src/test/"] },
    to: {},
  },
];

module.exports = {
  forbidden: rules,
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "(^|/)node_modules/" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".json"] },
  },
};
