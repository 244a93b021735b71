// The event-loop probe of the main page: a 5 ms interval's worst late tick, how many ticks came
// over 50 ms late, the share of the time its ticks came late (how busy the page kept its main
// thread), and the longest "longtask" entry where the engine reports them.

import { inPage } from "../../tests/e2e/windows.mjs";

// Starts the event-loop probes in the main page (again for each run).
export function startProbe(app) {
  return inPage(
    app,
    "main",
    `const probe = (window.__benchProbe = { worstLate: 0, late: 0, over50: 0, longest: 0, longtasks: false });
     if ((PerformanceObserver.supportedEntryTypes ?? []).includes("longtask")) {
       const observer = new PerformanceObserver((list) => {
         for (const entry of list.getEntries()) probe.longest = Math.max(probe.longest, entry.duration);
       });
       observer.observe({ type: "longtask", buffered: false });
       probe.longtasks = true;
       probe.observer = observer;
     }
     let last = performance.now();
     probe.started = last;
     probe.timer = setInterval(() => {
       const now = performance.now();
       probe.worstLate = Math.max(probe.worstLate, now - last - 5);
       probe.late += Math.max(0, now - last - 5);
       if (now - last - 5 > 50) probe.over50 += 1;
       last = now;
     }, 5);`,
  );
}

export function stopProbe(app) {
  return inPage(
    app,
    "main",
    `const probe = window.__benchProbe;
     clearInterval(probe.timer);
     probe.observer?.disconnect();
     return { worstLate: probe.worstLate, over50: probe.over50, longest: probe.longest, longtasks: probe.longtasks,
              busy: probe.late / Math.max(1, performance.now() - probe.started) };`,
  );
}
