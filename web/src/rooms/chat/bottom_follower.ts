// Whether the room chat's list keeps to its bottom. It follows a new last message at once when
// it is the user's own and smoothly when the list was at the bottom (within 80 px); and while
// it is at the bottom, or on its way there, it stays there when the content grows (a long
// bubble measured after it was drawn, a name that arrives later) or the view shrinks (the bet
// keyboard opening below it).
//
// Sizes arrive late: a scroll step can come between a growth and its measurement. "At the
// bottom" holds when either the sizes last taken in or the list's present ones say so, so a
// smooth follow still heading for the old bottom is not mistaken for the user scrolling away,
// nor content that shrank under the bottom for a list left above it. A follow has arrived only
// at the present bottom: one that ends at the old bottom of content grown meanwhile (the web
// view ends a smooth scroll within the sizes it started with) is still under way.

export type FollowBehavior = "auto" | "smooth";

export const AT_BOTTOM_PX = 80;
/** Long enough for a smooth follow to reach the bottom. */
export const SMOOTH_FOLLOW_MS = 700;

export interface ScrollMetrics {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

export class BottomFollower {
  private height = 0;
  private view = 0;
  private atBottom = true;
  // a follow under way, until the list reaches the bottom or the user takes over
  private chasing: FollowBehavior | undefined;

  /** How far the list is above its bottom, by the sizes last taken in and by its present ones. */
  private nearest(m: ScrollMetrics): number {
    const taken = this.height - m.scrollTop - this.view;
    return Math.min(taken, m.scrollHeight - m.scrollTop - m.clientHeight);
  }

  /** The list was scrolled (by anyone). */
  scrolled(m: ScrollMetrics): void {
    if (m.scrollHeight - m.scrollTop - m.clientHeight <= 1) {
      this.atBottom = true;
      this.chasing = undefined;
    } else if (!this.chasing) {
      this.atBottom = this.nearest(m) <= AT_BOTTOM_PX;
    }
  }

  /** The user scrolls (wheel, touch, keys, scroll bar): a follow under way gives way. */
  userScrolls(): void {
    this.chasing = undefined;
  }

  /** The last message changed: how to follow it, or not at all. */
  lastChanged(isSelf: boolean): FollowBehavior | undefined {
    const behavior: FollowBehavior | undefined = isSelf
      ? "auto"
      : this.atBottom || this.chasing
        ? "smooth"
        : undefined;
    if (behavior) this.chasing = behavior;
    return behavior;
  }

  /**
   * The time a smooth follow takes has passed: when it has not reached the bottom (the web
   * view dropped the animation, or it ended short of items measured meanwhile), go there at once.
   */
  overdue(): FollowBehavior | undefined {
    if (!this.chasing) return undefined;
    this.chasing = "auto";
    return this.chasing;
  }

  /** The content or the view changed size: how to go back to the bottom, if at all. */
  resized(m: ScrollMetrics): FollowBehavior | undefined {
    if (!this.chasing) this.atBottom = this.nearest(m) <= AT_BOTTOM_PX;
    this.height = m.scrollHeight;
    this.view = m.clientHeight;
    const gap = m.scrollHeight - m.scrollTop - m.clientHeight;
    if (!this.chasing && this.atBottom && gap > 1) this.chasing = "auto";
    return this.chasing;
  }
}
