// The drawer's cache row: its size text and the clearing, with what the user is told.

export function formatCacheSize(bytes: number | undefined): string {
  if (bytes === undefined || !Number.isFinite(bytes)) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(0)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export interface ClearCacheDeps {
  clearCache(): Promise<number>;
  clearAvatarMemory(): void;
  reloadSize(): void;
  toast(type: "success" | "error", text: string): void;
}

/** Clears the media cache, then the avatars held in memory; tells what was freed. */
export async function clearCache(deps: ClearCacheDeps): Promise<void> {
  let freed: number;
  try {
    freed = await deps.clearCache();
  } catch {
    deps.toast("error", "清除缓存失败");
    deps.reloadSize();
    return;
  }
  deps.clearAvatarMemory();
  deps.reloadSize();
  if (freed > 0) deps.toast("success", `已清除 ${(freed / 1048576).toFixed(1)} MB 缓存`);
  else deps.toast("success", "没有可清除的缓存");
}
