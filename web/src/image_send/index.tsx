// The image button of the conversation toolbar and its send preview (also reached by paste,
// drop and screen clip).

import type { ReactNode } from "react";
import type { ConversationContext } from "../chat";
import { ImageToolbar as Toolbar } from "./ImageToolbar";

export { ImageDialog, type ImageDialogProps } from "./ImageDialog";

export function ImageToolbar(props: { context: ConversationContext }): ReactNode {
  return <Toolbar context={props.context} />;
}
