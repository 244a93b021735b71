// Settings sections (channel settings, user info, channel management) built from registered
// handlers.

import type { ReactNode } from "react";
import { EndpointManager, type EndpointHandler } from "./endpoint_manager";

export class Row {
  constructor(
    readonly cell: (props: Record<string, unknown>) => ReactNode,
    readonly properties: Record<string, unknown> = {},
    readonly sort = 0,
  ) {}
}

export class Section {
  rows: Row[];

  constructor(
    readonly title?: string,
    readonly subtitle?: string,
    rows: Row[] = [],
  ) {
    this.rows = rows;
  }

  /** The rows by ascending sort. */
  get sortRows(): Row[] {
    return [...this.rows].sort((a, b) => a.sort - b.sort);
  }
}

export class SectionManager {
  constructor(private readonly endpoints: EndpointManager = EndpointManager.shared) {}

  register(category: string, sid: string, handler: EndpointHandler, sort = 0): void {
    this.endpoints.setMethod("section-" + sid, handler, { category, sort });
  }

  sections<T = Section>(category: string, param?: unknown): T[] {
    return this.endpoints.invokes<T>(category, param);
  }

  section<T = Section>(sid: string, param?: unknown): T | undefined {
    return this.endpoints.invoke<T>("section-" + sid, param);
  }
}
