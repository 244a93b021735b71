// The fs plug-in: writes bytes to a file. The program writes only to paths that its save
// dialog returned in this run; any other path is refused.

import { decodeBase64, encodeBase64Sliced } from "../lib/base64";
import type { MockNative } from "./mock";
import { plugin } from "./index";

/** Writes `data` (bytes, or text as UTF-8) to `path`, a path the save dialog returned. */
export async function writeFile(
  path: string,
  data: Uint8Array | ArrayBuffer | string,
): Promise<void> {
  const bytes =
    typeof data === "string"
      ? new TextEncoder().encode(data)
      : data instanceof Uint8Array
        ? data
        : new Uint8Array(data);
  // a large file is encoded in slices, so that the page keeps painting meanwhile
  await plugin("fs", "write_file", { path, data: await encodeBase64Sliced(bytes) });
}

/**
 * Scripts `write_file` on a mock with the program's scope rule: paths in `allowed` are written
 * to the returned map, others are refused with the program's text.
 */
export function mockFsPlugin(mock: MockNative, allowed: ReadonlySet<string>) {
  const files = new Map<string, Uint8Array>();
  mock.onPlugin("fs", {
    write_file: (args) => {
      const { path, data } = args as { path: string; data: string };
      if (!allowed.has(path)) {
        throw new Error(
          `forbidden path: ${path} (only a path chosen in the save dialog can be written)`,
        );
      }
      const bytes = decodeBase64(data);
      if (!bytes.ok) throw new Error("invalid args for fs.write_file: `data` is not valid base64");
      files.set(path, bytes.value);
      return null;
    },
  });
  return files;
}
