// Message cells by content type, with a fallback function and the unknown type's cell last.

export type CellFactory = (...args: never[]) => unknown;

/** The content type of messages the client cannot show. */
export const UNKNOWN_CONTENT_TYPE = 0;

export class MessageManager {
  private readonly cells = new Map<number, CellFactory>();
  private fallback: ((contentType: number) => CellFactory | undefined) | undefined;

  registerCell(contentType: number, factory: CellFactory): void {
    this.cells.set(contentType, factory);
  }

  registerMessageFactor(fn: (contentType: number) => CellFactory | undefined): void {
    this.fallback = fn;
  }

  getCell(contentType: number): CellFactory | undefined {
    return (
      this.cells.get(contentType) ??
      this.fallback?.(contentType) ??
      this.cells.get(UNKNOWN_CONTENT_TYPE)
    );
  }
}
