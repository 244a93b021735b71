// The live window's page: the stream player.

import { LivePlayerWindow } from "../windows/live/LivePlayerWindow";
import { viewOnly } from "./role_parts";

export const liveWindow = viewOnly(() => <LivePlayerWindow />);
