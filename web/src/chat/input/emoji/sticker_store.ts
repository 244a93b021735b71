// The user's sticker categories (kept for the life of the page once loaded) and the stickers of
// one category. Failures give empty lists; they are logged unless the service answered 404.

import { LottieSticker } from "../../../im/model/contents/basic";
import type { Logger } from "../../../lib/log";

export interface StickerCategory {
  category: string;
  cover: string;
}

export interface StickerItem {
  path: string;
  category: string;
  placeholder: string;
  format: string;
}

export interface StickerDeps {
  get(path: string): Promise<unknown>;
  logger: Logger;
}

function text(record: Record<string, unknown>, key: string): string {
  const value = record[key];
  return typeof value === "string"
    ? value
    : value === undefined || value === null
      ? ""
      : String(value);
}

function records(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value)
    ? value.filter((v): v is Record<string, unknown> => typeof v === "object" && v !== null)
    : [];
}

function statusOf(error: unknown): number | undefined {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === "number" ? status : undefined;
}

export class StickerStore {
  categories: StickerCategory[] = [];
  private loading: Promise<StickerCategory[]> | undefined;

  constructor(private readonly deps: StickerDeps) {}

  /** Loads the categories when none are known yet. */
  loadCategories(): Promise<StickerCategory[]> {
    if (this.categories.length > 0) return Promise.resolve(this.categories);
    this.loading ??= this.deps
      .get("sticker/user/category")
      .then((answer) => {
        this.categories = records(answer).map((r) => ({
          category: text(r, "category"),
          cover: text(r, "cover"),
        }));
        return this.categories;
      })
      .catch((error: unknown) => {
        this.report("获取贴图分类失败", error);
        return [];
      })
      .finally(() => {
        this.loading = undefined;
      });
    return this.loading;
  }

  async stickers(category: string): Promise<StickerItem[]> {
    try {
      const answer = await this.deps.get(
        `sticker/user/sticker?category=${encodeURIComponent(category)}`,
      );
      const list = (answer as { list?: unknown } | null)?.list;
      return records(list).map((r) => ({
        path: text(r, "path"),
        category: text(r, "category") || category,
        placeholder: text(r, "placeholder"),
        format: text(r, "format"),
      }));
    } catch (error) {
      this.report("获取贴图失败", error);
      return [];
    }
  }

  private report(what: string, error: unknown): void {
    if (statusOf(error) !== 404) this.deps.logger.warn(what, error);
  }
}

/** The content a sticker tile sends. */
export function stickerContent(item: StickerItem): LottieSticker {
  const content = new LottieSticker();
  content.category = item.category;
  content.url = item.path;
  content.placeholder = item.placeholder;
  content.format = item.format;
  return content;
}
