// A location: title, address and the map picture; a click opens a web map of the point in the
// system browser.

import { LocationContent } from "../../../im/model/contents/media";
import type { MessageWrap } from "../../../data/message_wrap";
import type { CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { mapPageURL } from "../links/safe_links";

export function LocationCell({
  message,
  context,
  mapPage,
}: {
  message: MessageWrap;
  context: CellContext;
  mapPage?: string;
}) {
  const content =
    message.content instanceof LocationContent ? message.content : new LocationContent();
  const open = () => {
    const url = mapPageURL(content, mapPage);
    if (url) context.openExternal(url);
  };
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <button
        type="button"
        onClick={open}
        className="w-[250px] overflow-hidden rounded-xl bg-[var(--vn-bg)] text-left text-[var(--vn-text)] shadow-sm"
      >
        <div className="px-3 pt-2 text-sm font-medium">{content.title}</div>
        <div className="truncate px-3 pb-2 text-xs text-[var(--vn-text-secondary)]">
          {content.address}
        </div>
        {content.img && (
          <img
            src={context.imageURL(content.img)}
            alt=""
            style={{ width: 250, height: 100 }}
            className="object-cover"
          />
        )}
      </button>
    </MessageBase>
  );
}
