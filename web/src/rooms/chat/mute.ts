// The chat's mute: until when the user is muted, the banner's text and the timer that lifts
// it. A page timer longer than 2^31 − 1 ms fires at once, so long mutes re-arm in steps.

export const PERMANENT_MUTE = "9999-12-31T23:59:59Z";
export const MAX_TIMER_MS = 2 ** 31 - 1;
const YEAR_MS = 365 * 24 * 3600 * 1000;

/** The end of a mute given as a date text; none when the text is not a date. */
export function muteEnd(text: string | undefined): Date | undefined {
  if (!text) return undefined;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

export const isMuted = (end: Date | undefined, now: Date): boolean =>
  !!end && end.getTime() > now.getTime();

export const isPermanent = (end: Date): boolean => end.getUTCFullYear() >= 9000;

export function muteBanner(end: Date, now: Date): string {
  if (isPermanent(end)) return "已被禁言（永久）";
  const seconds = Math.max(0, Math.ceil((end.getTime() - now.getTime()) / 1000));
  return `已被禁言，剩余 ${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/**
 * The next wait of the timer that lifts the mute 100 ms after its end: none for a permanent mute
 * (or one more than a year away); at most `MAX_TIMER_MS`, after which it is asked again.
 */
export function nextMuteWait(end: Date, now: Date, armedAt: Date = now): number | undefined {
  if (isPermanent(end) || end.getTime() - armedAt.getTime() > YEAR_MS) return undefined;
  return Math.min(MAX_TIMER_MS, Math.max(0, end.getTime() + 100 - now.getTime()));
}

/** Arms the lift of a mute; gives the disarm. */
export function armMuteLift(
  end: Date,
  lift: () => void,
  clock: {
    now(): Date;
    setTimeout(f: () => void, ms: number): unknown;
    clearTimeout(id: unknown): void;
  } = {
    now: () => new Date(),
    setTimeout: (f, ms) => setTimeout(f, ms),
    clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  },
): () => void {
  const armedAt = clock.now();
  let id: unknown;
  const arm = () => {
    const now = clock.now();
    const wait = nextMuteWait(end, now, armedAt);
    if (wait === undefined) return;
    if (now.getTime() >= end.getTime() + 100) {
      lift();
      return;
    }
    id = clock.setTimeout(arm, wait);
  };
  arm();
  return () => clock.clearTimeout(id);
}
