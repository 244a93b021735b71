// The local gateway's settings dialog: the switch, the port, the access token, the connection
// counts, how to reach the gateway and the listener test. A thin view over GatewaySettingsModel.

import { Dialog } from "@base-ui/react/dialog";
import { Switch } from "@base-ui/react/switch";
import { Copy, RefreshCw } from "lucide-react";
import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { consoleLogger } from "../../lib/log";
import { Button, IconButton } from "../../ui/Button";
import { nativeGatewaySettings } from "./gateway_native.page";
import {
  GatewaySettingsModel,
  portOf,
  testLines,
  type SettingsEnv,
  type TestLevel,
} from "./gateway_settings_model";
import { showToast } from "../../ui/toast";

const log = consoleLogger("【GatewaySettings】");

const dotColour: Record<TestLevel, string> = {
  ok: "bg-emerald-500",
  warn: "bg-amber-500",
  error: "bg-red-500",
};

export function TestStatusLine({ level, text }: { level: TestLevel; text: string }) {
  return (
    <div className="flex items-center gap-2 text-sm" data-level={level}>
      <span className={`inline-block h-2 w-2 shrink-0 rounded-full ${dotColour[level]}`} />
      <span>{text}</span>
    </div>
  );
}

function Row({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4 py-2">
      <div className="min-w-0">
        <div className="text-sm text-[var(--vn-text)]">{label}</div>
        {hint && <div className="text-xs text-[var(--vn-text-secondary)]">{hint}</div>}
      </div>
      <div className="flex shrink-0 items-center gap-2">{children}</div>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="border-t border-[var(--vn-border,rgba(0,0,0,0.08))] pt-3">
      <h3 className="mb-2 text-sm font-medium text-[var(--vn-text)]">{title}</h3>
      {children}
    </section>
  );
}

const inputLook =
  "h-8 rounded-md border border-[var(--vn-border,rgba(0,0,0,0.15))] bg-transparent px-2 text-sm text-[var(--vn-text)] outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]";

export interface GatewaySettingsDialogProps {
  onClose(): void;
  /** The commands and the environment (tests); the page's own by default. */
  env?: Partial<Omit<SettingsEnv, "close" | "toast">>;
}

export function GatewaySettingsDialog({ onClose, env }: GatewaySettingsDialogProps) {
  const [native] = useState(nativeGatewaySettings);
  const desktop = env?.desktop ?? native.desktop;
  const model = useMemo(
    () =>
      new GatewaySettingsModel({
        desktop,
        defaultToken: env?.defaultToken ?? native.defaultToken,
        invoke: env?.invoke ?? native.invoke,
        copy: env?.copy ?? ((text) => navigator.clipboard.writeText(text)),
        log: env?.log ?? log,
        toast: (type, title) => showToast(type, title),
        close: onClose,
      }),
    // one model for the dialog's lifetime
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  useEffect(() => {
    model.start();
    return () => model.stop();
  }, [model]);
  const state = useSyncExternalStore(
    (listener) => model.subscribe(listener),
    () => model.state,
  );

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="gateway-settings"
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[90vh] w-[520px] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 overflow-y-auto rounded-lg bg-[var(--vn-bg,#fff)] p-6 text-[var(--vn-text)] shadow-xl"
        >
          <div>
            <Dialog.Title className="text-base font-semibold">本地网关</Dialog.Title>
            <Dialog.Description className="text-xs text-[var(--vn-text-secondary)]">
              让外部程序通过本机 HTTP / WebSocket 控制客户端
            </Dialog.Description>
            {!desktop && (
              <div className="mt-2 rounded-md bg-amber-100 px-3 py-2 text-xs text-amber-800">
                仅桌面客户端支持本地网关
              </div>
            )}
          </div>

          <Row label="启用网关" hint="关闭后拒绝所有本地请求">
            <Switch.Root
              aria-label="启用网关"
              checked={state.enabled}
              onCheckedChange={(checked) => model.setEnabled(checked)}
              className="relative inline-flex h-5 w-9 items-center rounded-full bg-gray-300 transition data-[checked]:bg-[var(--vn-theme)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
            >
              <Switch.Thumb className="ml-0.5 inline-block h-4 w-4 rounded-full bg-white shadow transition data-[checked]:translate-x-4" />
            </Switch.Root>
          </Row>

          <Row label="监听地址" hint="改动后重启客户端生效">
            <span className="text-sm text-[var(--vn-text-secondary)]">127.0.0.1 :</span>
            <input
              aria-label="端口"
              className={`${inputLook} w-20`}
              placeholder="9000"
              inputMode="numeric"
              value={portOf(state.bindAddr)}
              onChange={(event) => model.setPort(event.target.value)}
            />
            <IconButton title="复制地址" onClick={() => void model.copyAddress()}>
              <Copy size={14} />
            </IconButton>
          </Row>

          <Section title="鉴权">
            <label
              className="mb-1 block text-xs text-[var(--vn-text-secondary)]"
              htmlFor="gateway-token"
            >
              访问令牌
            </label>
            <div className="flex items-center gap-2">
              <input
                id="gateway-token"
                className={`${inputLook} min-w-0 flex-1 font-mono`}
                value={state.bearerToken}
                onChange={(event) => model.setToken(event.target.value)}
              />
              <Button variant="plain" onClick={() => void model.regenerateToken()}>
                <RefreshCw size={14} />
                重新生成
              </Button>
              <Button variant="plain" onClick={() => void model.copyToken()}>
                复制
              </Button>
            </div>
          </Section>

          <Section title="连接状态">
            <table className="w-full text-left text-sm">
              <thead className="text-xs text-[var(--vn-text-secondary)]">
                <tr>
                  <th className="py-1 font-normal">项目</th>
                  <th className="py-1 font-normal">说明</th>
                  <th className="py-1 text-right font-normal">数量</th>
                </tr>
              </thead>
              <tbody>
                <tr>
                  <td className="py-1">握手客户端</td>
                  <td className="py-1 text-[var(--vn-text-secondary)]">已建立 WebSocket 连接</td>
                  <td className="py-1 text-right tabular-nums" data-testid="connected-count">
                    {state.connectedCount}
                  </td>
                </tr>
                <tr>
                  <td className="py-1">订阅客户端</td>
                  <td className="py-1 text-[var(--vn-text-secondary)]">
                    已通过 auth 鉴权、正在接收事件
                  </td>
                  <td
                    className={`py-1 text-right tabular-nums ${state.authenticatedCount > 0 ? "text-emerald-600" : ""}`}
                    data-testid="authenticated-count"
                  >
                    {state.authenticatedCount}
                  </td>
                </tr>
              </tbody>
            </table>
          </Section>

          <Section title="接入信息">
            <dl className="grid grid-cols-[6rem_1fr] gap-y-1 text-sm">
              <dt className="text-[var(--vn-text-secondary)]">HTTP</dt>
              <dd className="font-mono">POST /sendMessage</dd>
              <dt className="text-[var(--vn-text-secondary)]">WebSocket</dt>
              <dd className="font-mono">{`ws://${state.bindAddr}/ws`}</dd>
              <dt className="text-[var(--vn-text-secondary)]">频率限制</dt>
              <dd>不限速（串行）</dd>
            </dl>
          </Section>

          <Section title="连接测试">
            <Button
              variant="plain"
              className="border border-[var(--vn-border,rgba(0,0,0,0.15))]"
              disabled={state.testing || !desktop}
              onClick={() => void model.test()}
            >
              {state.testing ? "测试中…" : "测试连接"}
            </Button>
            {state.testResult && (
              <div className="mt-2 flex flex-col gap-1" data-testid="test-lines">
                {testLines(state.testResult).map((line) => (
                  <TestStatusLine key={line.text} level={line.level} text={line.text} />
                ))}
              </div>
            )}
          </Section>

          <div className="flex justify-end gap-2 pt-2">
            <Button variant="plain" onClick={onClose}>
              取消
            </Button>
            <Button
              disabled={state.saving || state.loading}
              aria-busy={state.saving || state.loading}
              onClick={() => void model.save()}
            >
              保存
            </Button>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
