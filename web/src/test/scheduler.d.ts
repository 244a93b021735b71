// The calls of React's scheduler the test set-up makes (the package ships no types).
declare module "scheduler" {
  export const unstable_LowPriority: number;
  export function unstable_now(): number;
  export function unstable_scheduleCallback(
    priority: number,
    callback: () => void,
  ): { readonly id: number };
}
