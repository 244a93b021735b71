import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/dom";
import { reactSettler } from "./react_settled";

// A loaded machine (CI on two cores, or a parallel build beside the tests) can take longer than
// the library's one second to render a component test's answer; the wait still ends at the
// first match, so a passing test is no slower.
configure({ asyncUtilTimeout: 5000 });

// React runs a commit's effects in a task of its own scheduler. When the render used up its time
// slice, that task comes after the DOM change a `findBy…` or `waitFor` saw, and on a loaded
// machine the test's next step (an event for a subscription that effect makes) came first. Here
// a wait ends only once React has settled (`react_settled.ts`). Only the DOM tests load React
// Testing Library (it installs its own wrapper on load, so it is loaded first). The scheduler
// must be the copy react-dom runs on (`npm ls scheduler` shows one). The library's own wait ends
// on a `setTimeout`: a test that fakes `setTimeout` cannot await a `findBy…` or `waitFor` (it
// never ends, with or without this), so it fakes only what it needs or goes back to real timers.
if (typeof document !== "undefined") {
  const testingLibrary = await import("@testing-library/react");
  const scheduler = await import("scheduler");
  const reactSettled = reactSettler(scheduler, () => ({
    turns: 20,
    ms: testingLibrary.getConfig().asyncUtilTimeout,
  }));
  const reactWrapper = testingLibrary.getConfig().asyncWrapper;
  testingLibrary.configure({
    asyncWrapper: (callback) =>
      reactWrapper(async () => {
        const result: unknown = await callback();
        await reactSettled();
        return result;
      }),
  });
}
