// The live window's page.

import { RolePlaceholder } from "./RolePlaceholder";
import { viewOnly } from "./role_parts";

export const liveWindow = viewOnly(() => <RolePlaceholder role="live" />);
