/**
 * The URL under which the local-file scheme serves `path`: the scheme's root followed by the
 * percent-encoded absolute path. The program's bridge answers this itself; the mock uses this.
 */
export function fileSrcUrl(path: string): string {
  return "varnik-file://localhost/" + encodeURIComponent(path);
}
