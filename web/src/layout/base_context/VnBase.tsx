// The base context: the shared dialogs of the part of the screen it wraps (user page,
// conversation picker, confirmation, the large global modal, the organisation join page). It
// hands itself to `onContext` when mounted.

import { useEffect, useMemo, useState, type ReactNode } from "react";
import type {
  AlertOptions,
  BaseContext,
  GlobalModalOptions,
  UserPageRenderer,
} from "../../core/base_context";
import type { Channel } from "../../im/model/channel";
import { ConversationSelect, type ConversationSource } from "../../pickers";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { Dialog } from "../../ui/Dialog";
import { joinOrgPageURL } from "./join_org";

export interface VnBaseProps {
  children?: ReactNode;
  onContext?(context: BaseContext): void;
  userPage?: UserPageRenderer;
  /** The service's page root for the organisation join page (the REST base without "v1/"). */
  webRoot?: string;
  /** Where the conversation picker's lists come from (the IM client by default). */
  conversationSource?: ConversationSource;
}

interface UserState {
  uid: string;
  fromChannel?: Channel;
  vercode?: string;
}

interface PickerState {
  title?: string;
  onFinished(channels: Channel[]): void;
}

export function VnBase({
  children,
  onContext,
  userPage,
  webRoot = "",
  conversationSource,
}: VnBaseProps) {
  const [user, setUser] = useState<UserState | undefined>();
  const [alert, setAlert] = useState<AlertOptions | undefined>();
  const [picker, setPicker] = useState<PickerState | undefined>();
  const [modal, setModal] = useState<GlobalModalOptions | undefined>();
  const [joinURL, setJoinURL] = useState<string | undefined>();

  const context = useMemo<BaseContext>(
    () => ({
      showUserInfo: (uid, fromChannel, vercode) => setUser({ uid, fromChannel, vercode }),
      hideUserInfo: () => setUser(undefined),
      showAlert: (options) => setAlert(options),
      showConversationSelect: (onFinished, title) => setPicker({ onFinished, title }),
      showGlobalModal: (options) => setModal(options),
      hideGlobalModal: () => setModal(undefined),
      showJoinOrgInfo: (orgId, uid, code) => setJoinURL(joinOrgPageURL(webRoot, orgId, uid, code)),
    }),
    [webRoot],
  );

  useEffect(() => {
    onContext?.(context);
  }, [context, onContext]);

  return (
    <>
      {children}
      <Dialog open={user !== undefined} onClose={() => setUser(undefined)} label="用户信息">
        {user &&
          (userPage?.({ ...user, onClose: () => setUser(undefined) }) ?? (
            <div className="min-w-[240px] p-6 pr-12 text-sm text-[var(--vn-text)]">{user.uid}</div>
          ))}
      </Dialog>
      <ConfirmDialog
        request={alert}
        onClose={() => {
          const open = alert;
          setAlert(undefined);
          open?.onCancel?.();
        }}
        onOk={() => {
          const open = alert;
          setAlert(undefined);
          open?.onOk?.();
        }}
      />
      <Dialog
        open={picker !== undefined}
        onClose={() => {
          const open = picker;
          setPicker(undefined);
          open?.onFinished([]);
        }}
        label={picker?.title ?? "转发"}
      >
        {picker && (
          <ConversationSelect
            title={picker.title}
            source={conversationSource}
            onFinished={(channels) => {
              setPicker(undefined);
              picker.onFinished(channels);
            }}
          />
        )}
      </Dialog>
      <Dialog
        open={modal !== undefined}
        onClose={() => {
          const open = modal;
          setModal(undefined);
          open?.onCancel?.();
        }}
        label="窗口"
        className={`h-[80vh] w-[80vw] ${modal?.className ?? ""}`}
      >
        {modal && (
          <div className="flex h-full flex-col">
            <div className="min-h-0 flex-1 overflow-auto">{modal.body}</div>
            {modal.footer && (
              <div className="border-t border-[var(--vn-border)]">{modal.footer}</div>
            )}
          </div>
        )}
      </Dialog>
      <Dialog open={joinURL !== undefined} onClose={() => setJoinURL(undefined)} label="加入组织">
        {joinURL && (
          <div className="flex h-[560px] w-[420px] flex-col">
            <div className="px-4 pt-4 pb-2 text-base font-medium text-[var(--vn-text)]">
              加入组织
            </div>
            {/* scripts of the service's page run in an origin of their own, away from the page */}
            <iframe
              title="加入组织"
              src={joinURL}
              sandbox="allow-scripts allow-forms"
              referrerPolicy="no-referrer"
              className="min-h-0 flex-1 border-0"
            />
          </div>
        )}
      </Dialog>
    </>
  );
}
