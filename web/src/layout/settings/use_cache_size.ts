// The cache size shown in the drawer: loaded when the tab column mounts and reloaded when the
// drawer opens; a failure leaves it unknown.

import { useCallback, useEffect, useState } from "react";
import { CacheService } from "../../services/cache/cache_service";

export interface CacheSizeState {
  bytes: number | undefined;
  reload(): void;
}

export function useCacheSize(
  load: () => Promise<number> = () => CacheService.shared.cacheSize(),
): CacheSizeState {
  const [bytes, setBytes] = useState<number | undefined>(undefined);
  const reload = useCallback(() => {
    load().then(
      (size) => setBytes(size),
      () => setBytes(undefined),
    );
    // the loader is fixed for the component's life
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => reload(), [reload]);
  return { bytes, reload };
}
