// The file card and the file button as the page registers them; a click on the card saves
// the file (file_save.page.ts).

import type { CellProps, ConversationContext } from "../chat";
import { FileCell } from "./FileCell";
import { saveReceivedFileOnPage } from "./file_save.page";
import { FileToolbar } from "./FileToolbar";

export function PageFileCell(props: CellProps) {
  return (
    <FileCell
      {...props}
      save={(url, name) =>
        void saveReceivedFileOnPage(props.context.imageURL(url), name, (address) =>
          props.context.openExternal(address),
        )
      }
    />
  );
}

export function PageFileToolbar({ context }: { context: ConversationContext }) {
  return <FileToolbar context={context} />;
}
