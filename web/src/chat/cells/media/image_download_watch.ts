// An image cell near the view asks the download queue for its picture, at priority; scrolling
// away again, or the cell going away, cancels the job it queued.

export interface WatchQueue<J> {
  enqueue(job: J): void;
  cancel(messageId: string): void;
}

export class ImageDownloadWatch<J> {
  private queued = false;

  constructor(
    private readonly queue: WatchQueue<J>,
    private readonly messageId: string,
    private readonly job: () => J,
  ) {}

  /** The cell entered (true) or left (false) the area 200 px around the view. */
  nearView(near: boolean): void {
    if (near && !this.queued) {
      this.queued = true;
      this.queue.enqueue(this.job());
    } else if (!near && this.queued) {
      this.cancel();
    }
  }

  /** The job finished (or failed): nothing to cancel any more. */
  settled(): void {
    this.queued = false;
  }

  dispose(): void {
    if (this.queued) this.cancel();
  }

  private cancel(): void {
    this.queued = false;
    this.queue.cancel(this.messageId);
  }
}
