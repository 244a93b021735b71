// Named extension points. Feature modules register handlers by id, optionally in a category
// with a sort number; screens ask a category for its handlers' results in sort order.

export type EndpointHandler = (param: unknown) => unknown;

export interface Endpoint {
  sid: string;
  handler: EndpointHandler;
  category: string;
  sort: number;
}

export { EndpointCategory, EndpointID } from "../data/constants";

/** Results that `invokes` leaves out. */
function isEmpty(value: unknown): boolean {
  return value === null || value === undefined || value === false || value === 0 || value === "";
}

export class EndpointManager {
  private static instance: EndpointManager | undefined;

  static get shared(): EndpointManager {
    EndpointManager.instance ??= new EndpointManager();
    return EndpointManager.instance;
  }

  private readonly byId = new Map<string, Endpoint>();
  private readonly byCategory = new Map<string, Endpoint[]>();

  /** Stores the endpoint by id; in its category an earlier entry with that id is replaced at the end. */
  register(endpoint: Endpoint): void {
    this.byId.set(endpoint.sid, endpoint);
    if (!endpoint.category) return;
    const list = (this.byCategory.get(endpoint.category) ?? []).filter(
      (e) => e.sid !== endpoint.sid,
    );
    list.push(endpoint);
    this.byCategory.set(endpoint.category, list);
  }

  setMethod(
    sid: string,
    handler: EndpointHandler,
    opts: { category?: string; sort?: number } = {},
  ): void {
    this.register({ sid, handler, category: opts.category ?? "", sort: opts.sort ?? 0 });
  }

  get(sid: string): Endpoint | undefined {
    return this.byId.get(sid);
  }

  /** The category's endpoints by ascending sort; equal sorts keep registration order. */
  getWithCategory(category: string): Endpoint[] {
    const list = this.byCategory.get(category) ?? [];
    // Array.prototype.sort is stable.
    list.sort((a, b) => a.sort - b.sort);
    return [...list];
  }

  invoke<T = unknown>(sid: string, param?: unknown): T | undefined {
    return this.byId.get(sid)?.handler(param) as T | undefined;
  }

  /** The non-empty results of the category's handlers, in sort order. */
  invokes<T = unknown>(category: string, param?: unknown): T[] {
    const results: T[] = [];
    for (const endpoint of this.getWithCategory(category)) {
      const result = endpoint.handler(param);
      if (!isEmpty(result)) results.push(result as T);
    }
    return results;
  }

  removeMethod(sid: string): void {
    this.byId.delete(sid);
    for (const [category, list] of this.byCategory) {
      this.byCategory.set(
        category,
        list.filter((e) => e.sid !== sid),
      );
    }
  }
}
