// Every REST route of the service under /v1/.

import type { Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";
import { registerSigninRoutes } from "./signin_routes.ts";

export function registerRestRoutes(r: Router<User>, sim: Sim): void {
  registerSigninRoutes(r, sim);
}
