// The import rule of the front end: the rules of .dependency-cruiser.cjs (layers, features only
// through their index.ts), and no cycle between the folders of src/ — counted at the top folder,
// so that src/a/x -> src/b/y -> src/a/z is one, which dependency-cruiser's own folder rule (one
// folder at a time, without its subfolders) does not see. Exits 1 on any fault.
//
//   node scripts/check_imports.js        from web/

import { cruise, format } from "dependency-cruiser";
import extractDepcruiseOptions from "dependency-cruiser/config-utl/extract-depcruise-options";
import extractTSConfig from "dependency-cruiser/config-utl/extract-ts-config";

/** The top folder of src/ a path lies in, or undefined for files at the top and outside src/. */
export function topFolder(path) {
  return /^src\/([^/]+)\//.exec(path)?.[1];
}

/**
 * The cycles of a graph given as [from, to] pairs: each strongly connected set of more than one
 * node, as its sorted names (Tarjan's algorithm).
 */
export function cyclesOf(edges) {
  const next = new Map();
  for (const [from, to] of edges) {
    if (!next.has(from)) next.set(from, new Set());
    if (!next.has(to)) next.set(to, new Set());
    next.get(from).add(to);
  }
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  let counter = 0;
  const visit = (node) => {
    index.set(node, counter);
    low.set(node, counter);
    counter += 1;
    stack.push(node);
    onStack.add(node);
    for (const to of next.get(node)) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node), low.get(to)));
      } else if (onStack.has(to)) {
        low.set(node, Math.min(low.get(node), index.get(to)));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const set = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      set.push(member);
    } while (member !== node);
    if (set.length > 1) found.push(set.sort());
  };
  for (const node of next.keys()) if (!index.has(node)) visit(node);
  return found;
}

/** The shortest way round within one cycle's folders, as [a, b, ..., a]. */
function shortestCycle(folders, edges) {
  const inside = new Set(folders);
  const next = (from) =>
    [...edges.keys()]
      .map((key) => key.split(" -> "))
      .filter(([a, b]) => a === from && inside.has(b))
      .map(([, b]) => b);
  let best;
  for (const start of folders) {
    const cameFrom = new Map();
    const queue = [start];
    while (queue.length > 0) {
      const at = queue.shift();
      if (next(at).includes(start)) {
        const path = [start];
        for (let step = at; step !== start; step = cameFrom.get(step)) path.splice(1, 0, step);
        path.push(start);
        if (!best || path.length < best.length) best = path;
        break;
      }
      for (const to of next(at)) {
        if (to === start || cameFrom.has(to)) continue;
        cameFrom.set(to, at);
        queue.push(to);
      }
    }
  }
  return best;
}

/** The imports between top folders: "from -> to" with one importing file of each. */
function folderEdges(modules) {
  const edges = new Map();
  for (const module of modules) {
    const from = topFolder(module.source);
    if (!from) continue;
    for (const dependency of module.dependencies) {
      const to = topFolder(dependency.resolved);
      if (!to || to === from) continue;
      const key = `${from} -> ${to}`;
      if (!edges.has(key)) edges.set(key, `${module.source} -> ${dependency.resolved}`);
    }
  }
  return edges;
}

async function main() {
  const options = await extractDepcruiseOptions("./.dependency-cruiser.cjs");
  const tsConfig = extractTSConfig("tsconfig.json");
  const cruised = await cruise(["src"], { ...options, outputType: "json" }, {}, { tsConfig });
  const result = JSON.parse(cruised.output);

  let faults = result.summary.error;
  if (faults > 0) process.stdout.write((await format(result, { outputType: "err" })).output);

  const edges = folderEdges(result.modules);
  const cycles = cyclesOf([...edges.keys()].map((key) => key.split(" -> ")));
  for (const cycle of cycles) {
    faults += 1;
    const path = shortestCycle(cycle, edges);
    console.log(`\n  error folder-cycle: ${cycle.join(", ")} import each other, e.g.`);
    for (let i = 0; i + 1 < path.length; i += 1) {
      const key = `${path[i]} -> ${path[i + 1]}`;
      console.log(`      ${key}  (${edges.get(key)})`);
    }
  }
  if (faults > 0) {
    console.log(`\nimport rule: ${faults} fault(s); the layers are in web/README.md`);
    process.exit(1);
  }
  console.log(`import rule: ${result.summary.totalCruised} modules, no fault`);
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
