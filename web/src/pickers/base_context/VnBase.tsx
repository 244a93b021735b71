// The base context: the shared dialogs of the part of the screen it wraps (user page,
// conversation picker, confirmation, the large global modal, the organisation join page). It
// hands itself to `onContext` when mounted.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import type { Channel } from "../../im/model/channel";
import { ConversationSelect } from "../ConversationSelect";
import type { ConversationSource } from "../conversation_source";

export interface AlertOptions {
  content: ReactNode;
  title?: string;
  onOk?(): void;
}

export interface GlobalModalOptions {
  body: ReactNode;
  footer?: ReactNode;
  className?: string;
  onCancel?(): void;
}

export interface VnBaseContext {
  showUserInfo(uid: string, fromChannel?: Channel, vercode?: string): void;
  hideUserInfo(): void;
  showAlert(options: AlertOptions): void;
  showConversationSelect(onFinished: (channels: Channel[]) => void, title?: string): void;
  showGlobalModal(options: GlobalModalOptions): void;
  hideGlobalModal(): void;
  showJoinOrgInfo(orgId: string, uid: string, code: string): void;
}

/** Draws the user page of a uid (the profile screens install it). */
export type UserPageRenderer = (props: {
  uid: string;
  fromChannel?: Channel;
  vercode?: string;
  onClose(): void;
}) => ReactNode;

export interface VnBaseProps {
  children?: ReactNode;
  onContext?(context: VnBaseContext): void;
  userPage?: UserPageRenderer;
  /** The service's page root for the organisation join page (the REST base without "v1/"). */
  webRoot?: string;
  /** Where the conversation picker's lists come from (the IM client by default). */
  conversationSource?: ConversationSource;
}

/** The join page's address: the REST base without its trailing "v1/", then the page. */
export function joinOrgPageURL(apiBase: string, orgId: string, uid: string, code: string): string {
  const root = apiBase.replace(/v1\/?$/, "");
  const query = new URLSearchParams({ org_id: orgId, uid, code });
  return `${root.endsWith("/") ? root : root + "/"}web/join_org.html?${query.toString()}`;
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

  const context = useMemo<VnBaseContext>(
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
      <BaseDialog open={user !== undefined} onClose={() => setUser(undefined)} label="用户信息">
        {user &&
          (userPage?.({ ...user, onClose: () => setUser(undefined) }) ?? (
            <div className="p-6 text-sm text-[var(--vn-text)]">{user.uid}</div>
          ))}
      </BaseDialog>
      <BaseDialog open={alert !== undefined} onClose={() => setAlert(undefined)} label="提示">
        {alert && <AlertBody options={alert} onClose={() => setAlert(undefined)} />}
      </BaseDialog>
      <BaseDialog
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
      </BaseDialog>
      <BaseDialog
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
      </BaseDialog>
      <BaseDialog
        open={joinURL !== undefined}
        onClose={() => setJoinURL(undefined)}
        label="加入组织"
      >
        {joinURL && (
          <div className="flex h-[560px] w-[420px] flex-col">
            <div className="px-4 pt-4 pb-2 text-base font-medium text-[var(--vn-text)]">
              加入组织
            </div>
            <iframe title="加入组织" src={joinURL} className="min-h-0 flex-1 border-0" />
          </div>
        )}
      </BaseDialog>
    </>
  );
}

function AlertBody({ options, onClose }: { options: AlertOptions; onClose(): void }) {
  return (
    <div data-testid="vn-alert" className="w-[360px] p-5">
      {options.title && (
        <div className="mb-2 text-base font-medium text-[var(--vn-text)]">{options.title}</div>
      )}
      <div className="text-sm leading-6 text-[var(--vn-text)]">{options.content}</div>
      <div className="mt-5 flex justify-end gap-2">
        <button
          type="button"
          onClick={onClose}
          className="h-8 rounded-md px-4 text-sm text-[var(--vn-text)] transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
        >
          取消
        </button>
        <button
          type="button"
          onClick={() => {
            options.onOk?.();
            onClose();
          }}
          className="h-8 rounded-md bg-[var(--vn-theme)] px-4 text-sm font-medium text-white transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 focus-visible:outline-none"
        >
          确定
        </button>
      </div>
    </div>
  );
}

export function BaseDialog({
  open,
  onClose,
  label,
  className = "",
  children,
}: {
  open: boolean;
  onClose(): void;
  label: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-50 bg-[var(--vn-overlay)]" />
        <Dialog.Popup
          aria-label={label}
          className={`fixed top-1/2 left-1/2 z-50 max-h-[90vh] -translate-x-1/2 -translate-y-1/2 overflow-hidden rounded-xl bg-[var(--vn-bg)] shadow-2xl outline-none ${className}`}
        >
          {children}
          <Dialog.Close
            aria-label="关闭"
            className="absolute top-3 right-3 inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
          >
            <X size={16} />
          </Dialog.Close>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
