// The rows above the contacts ("新朋友", "保存的群", "黑名单"), as feature modules register them.

import type { ReactNode } from "react";

export interface ContactsHeaderItem {
  sid: string;
  title: string;
  icon: ReactNode;
  /** Shown when above 0. */
  badge?: number;
  onClick(): void;
}
