// Whether the room chat's list keeps to its bottom. It follows a new last message at once when
// it is the user's own and smoothly when the list was at the bottom (within 80 px); and while
// it is at the bottom, or on its way there, it stays there when the content grows (a long
// bubble measured after it was drawn, a name that arrives later) or the view shrinks (the bet
// keyboard opening below it).

export type FollowBehavior = "auto" | "smooth";

export const AT_BOTTOM_PX = 80;

export class BottomFollower {
  private atBottom = true;
  // a follow under way, until the list reaches the bottom or the user takes over
  private chasing: FollowBehavior | undefined;

  /** The list was scrolled (by anyone) to `distance` px above its bottom. */
  scrolled(distance: number): void {
    if (distance <= AT_BOTTOM_PX) {
      this.atBottom = true;
      this.chasing = undefined;
    } else if (!this.chasing) {
      this.atBottom = false;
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

  /** The content or the view changed size without a scroll: how to go back to the bottom. */
  resized(): FollowBehavior | undefined {
    if (this.chasing) return this.chasing;
    return this.atBottom ? "auto" : undefined;
  }
}
