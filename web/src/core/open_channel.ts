// The channel shown on the right, for views inside the main page that the application view's
// re-render does not reach (the pages of the middle column are kept as they were made).

import { createContext } from "react";
import type { ChannelRef } from "./im_link";

export const OpenChannelContext = createContext<ChannelRef | undefined>(undefined);
