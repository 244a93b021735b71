// A promise whose outcome can also be read at once once it has come: a caller that may start
// after the answer has arrived takes it in the same task, instead of a task later. A rejection
// is left to whoever awaits `promise` (it is not reported as unhandled meanwhile).

export interface WatchedPromise<T> {
  readonly promise: Promise<T>;
  /** The value once the promise has been fulfilled; undefined before, and after a rejection. */
  fulfilled(): { value: T } | undefined;
}

export function watchPromise<T>(promise: Promise<T>): WatchedPromise<T> {
  let outcome: { value: T } | undefined;
  promise.then(
    (value) => {
      outcome = { value };
    },
    () => {},
  );
  return { promise, fulfilled: () => outcome };
}
