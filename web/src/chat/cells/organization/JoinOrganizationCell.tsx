// An invitation to an organisation: its avatar, "{inviter_name} 邀请加入 {org_name}", the footer
// "加入组织" with the trail.

import type { MessageWrap } from "../../../data/message_wrap";
import { VnAvatar } from "../../../services/avatar/VnAvatar";
import type { CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { MessageTrail } from "../frame/MessageTrail";

function field(obj: Record<string, unknown> | undefined, key: string): string {
  const value = obj?.[key];
  return typeof value === "string" || typeof value === "number" ? String(value) : "";
}

export function JoinOrganizationCell({
  message,
  context,
  openInvitation,
}: {
  message: MessageWrap;
  context: CellContext;
  openInvitation(orgId: string, inviter: string, code: string): void;
}) {
  const obj = message.content.contentObj;
  const orgId = field(obj, "org_id");
  return (
    <MessageBase message={message} context={context}>
      <button
        type="button"
        className="flex w-60 flex-col text-left"
        onClick={() => openInvitation(orgId, field(obj, "inviter"), field(obj, "code"))}
      >
        <span className="flex items-center gap-3 pb-2">
          <VnAvatar
            src={context.imageURL(`organizations/${orgId}/avatar`)}
            style={{ width: 64, height: 64 }}
          />
          <span className="text-sm">{`${field(obj, "inviter_name")} 邀请加入 ${field(obj, "org_name")}`}</span>
        </span>
        <span className="flex items-center justify-between border-t border-current/20 pt-1 text-xs opacity-80">
          <span>加入组织</span>
          <MessageTrail message={message} />
        </span>
      </button>
    </MessageBase>
  );
}
