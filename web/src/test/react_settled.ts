// When a component test's wait may end: once React has run the work it queued and the work
// that work queued in turn (an effect that sets state renders again, and that render's effects
// make the listeners the test's next step talks to). React queues its renders and effects as
// tasks of its scheduler, and an update set in an effect or a promise is queued a microtask
// later, after the task that set it. So the wait takes turns in the same scheduler: a turn is a
// low-priority task, which runs after every more urgent one queued before it; React has settled
// once two turns in a row saw no task queued but their own.

export interface TaskScheduler {
  readonly unstable_LowPriority: number;
  unstable_now(): number;
  unstable_scheduleCallback(priority: number, callback: () => void): { readonly id: number };
}

export interface SettleLimits {
  /** A component that renders again after every render never settles: at most this many turns. */
  readonly turns: number;
  /** ... nor one that keeps the scheduler busy for good: no turn starts after this many ms. */
  readonly ms: number;
}

interface Turn {
  /** The scheduler numbers its tasks in the order they are queued. */
  readonly id: number;
  /** How many turns any wait had queued before this one (two waits can run at once). */
  readonly turnsBefore: number;
}

/** The waits of one test file share one scheduler: they tell their turns from React's work. */
export function reactSettler(
  scheduler: TaskScheduler,
  limits: () => SettleLimits,
): () => Promise<void> {
  let turnsQueued = 0;
  const turn = () =>
    new Promise<Turn>((ran) => {
      const turnsBefore = turnsQueued++;
      // A low-priority task, not an idle one: an idle task never runs while more urgent work
      // keeps coming, a low one waits for that work for at most the scheduler's ten seconds.
      const task = scheduler.unstable_scheduleCallback(scheduler.unstable_LowPriority, () =>
        ran({ id: task.id, turnsBefore }),
      );
    });
  return async () => {
    const { turns, ms } = limits();
    const start = scheduler.unstable_now();
    let previous = await turn();
    let quiet = 0;
    for (let n = 1; n < turns && quiet < 2 && scheduler.unstable_now() - start < ms; n++) {
      const next = await turn();
      const othersQueued = next.id - previous.id - (next.turnsBefore - previous.turnsBefore);
      quiet = othersQueued === 0 ? quiet + 1 : 0;
      previous = next;
    }
  };
}
