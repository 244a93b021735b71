// The hooks of a suite whose cases share one app, signed in on a fresh chatsim: before starts
// both (options as startSignedIn's) and hands them to `onStart`, after stops them. A suite that
// restarts its app keeps its own hooks, so that after stops the app running then.
//   let sim;
//   let app;
//   signedInSuite((started) => ({ sim, app } = started));

import { after, before } from "node:test";

import { startSignedIn, stopAll } from "./startup.mjs";

export function signedInSuite(onStart, options) {
  let started = {};
  before(async () => {
    started = await startSignedIn(options);
    onStart(started);
  });
  after(() => stopAll(started));
}
