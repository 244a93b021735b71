// The notify window's page: the notification cards.

import { NotificationHost } from "../windows/notify/host/NotificationHost";
import { viewOnly } from "./role_parts";

export const notifyWindow = viewOnly(() => <NotificationHost />);
