// What a piece of work allocates, from V8's sampling heap profiler: the bytes sampled in all and
// by allocation site (function, file and line), collected objects included.

import { Session } from "node:inspector/promises";

interface ProfileNode {
  callFrame: { functionName: string; url: string; lineNumber: number };
  selfSize: number;
  children: ProfileNode[];
}

export interface Allocation {
  total: number;
  /** Bytes by site; with `stacks`, by the site and the three calls above it. */
  bySite: Map<string, number>;
  /** Bytes allocated below each function named in `within`, the function's own included. */
  within: Map<string, number>;
}

export interface SamplingOptions {
  /** Bytes between two samples. */
  interval: number;
  stacks?: boolean;
  within?: string[];
}

/** The allocation sites that took the most, largest first. */
export function topSites(
  allocation: Allocation,
  count: number,
): [string, number][] {
  return [...allocation.bySite].sort((a, b) => b[1] - a[1]).slice(0, count);
}

export async function sampleAllocation(
  work: () => Promise<void>,
  { interval, stacks = false, within = [] }: SamplingOptions,
): Promise<Allocation> {
  const session = new Session();
  session.connect();
  await session.post("HeapProfiler.startSampling", {
    samplingInterval: interval,
    includeObjectsCollectedByMajorGC: true,
    includeObjectsCollectedByMinorGC: true,
  });
  await work();
  const { profile } = (await session.post("HeapProfiler.stopSampling")) as {
    profile: { head: ProfileNode };
  };
  session.disconnect();

  const result: Allocation = { total: 0, bySite: new Map(), within: new Map() };
  const add = (map: Map<string, number>, key: string, bytes: number) =>
    map.set(key, (map.get(key) ?? 0) + bytes);
  // returns what the node and the calls below it allocated
  const walk = (node: ProfileNode, stack: string[]): number => {
    result.total += node.selfSize;
    const { functionName, url, lineNumber } = node.callFrame;
    const site = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}`;
    add(
      result.bySite,
      stacks ? [...stack.slice(-3), site].join(" < ") : site,
      node.selfSize,
    );
    let below = node.selfSize;
    for (const child of node.children) below += walk(child, [...stack, site]);
    if (within.includes(functionName)) add(result.within, functionName, below);
    return below;
  };
  walk(profile.head, []);
  return result;
}
