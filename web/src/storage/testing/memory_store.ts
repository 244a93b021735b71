// A key-value store in memory with the shape of the page's local storage, for tests.

import type { KeyValueStore } from "../storage_service";

export class MemoryStore implements KeyValueStore {
  private readonly map = new Map<string, string>();

  get length(): number {
    return this.map.size;
  }

  key(index: number): string | null {
    return [...this.map.keys()][index] ?? null;
  }

  getItem(key: string): string | null {
    return this.map.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    this.map.set(key, String(value));
  }

  removeItem(key: string): void {
    this.map.delete(key);
  }

  /** Everything stored, as one object. */
  entries(): Record<string, string> {
    return Object.fromEntries(this.map);
  }
}
