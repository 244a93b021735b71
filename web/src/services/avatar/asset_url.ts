// Cached local files (avatars and message images) are shown through the local-file scheme.

import { nativeBridge } from "../../native/bridge";

type Converter = ((path: string) => string) | undefined;

function bridgeConverter(): Converter {
  const bridge = nativeBridge();
  return bridge ? (path) => bridge.convertFileSrc(path) : undefined;
}

/**
 * The local-file URL of `path`: backslashes become "/" first. Without a converter the path is
 * answered as given; when the converter throws, the slash form is answered.
 */
export function pathToAssetUrl(
  path: string | null | undefined,
  convert: Converter = bridgeConverter(),
): string | undefined {
  if (!path) return undefined;
  const slashed = path.replace(/\\/g, "/");
  if (!convert) return path;
  try {
    return convert(slashed);
  } catch {
    return slashed;
  }
}
