// Every REST route of the service under /v1/.

import type { Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";
import { registerLiveRoutes } from "../rooms/live_routes.ts";
import { registerPaymentRoutes } from "../payment/payment_routes.ts";
import { registerConversationRoutes } from "./conversation_routes.ts";
import { registerFriendRoutes } from "./friend_routes.ts";
import { registerGroupRoutes } from "./group_routes.ts";
import { registerMediaRoutes } from "./media_routes.ts";
import { registerMessageRoutes } from "./message_routes.ts";
import { registerSigninRoutes } from "./signin_routes.ts";
import { registerUserRoutes } from "./user_routes.ts";

export function registerRestRoutes(r: Router<User>, sim: Sim): void {
  registerSigninRoutes(r, sim);
  registerMediaRoutes(r, sim);
  registerUserRoutes(r, sim);
  registerFriendRoutes(r, sim);
  registerGroupRoutes(r, sim);
  registerConversationRoutes(r, sim);
  registerMessageRoutes(r, sim);
  registerPaymentRoutes(r, sim);
  registerLiveRoutes(r, sim);
}
