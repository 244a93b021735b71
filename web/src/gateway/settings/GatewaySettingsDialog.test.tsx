// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ToastProviders } from "../../ui/Toasts";
import { GatewaySettingsDialog } from "./GatewaySettingsDialog";

function mount(
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>,
  desktop = true,
) {
  const onClose = vi.fn();
  const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
  render(
    <ToastProviders>
      <GatewaySettingsDialog
        onClose={onClose}
        env={{ desktop, invoke, log, copy: async () => {} }}
      />
    </ToastProviders>,
  );
  return { onClose };
}

const answers: Record<string, unknown> = {
  get_gateway_settings: { enabled: false, bindAddr: "127.0.0.1:9100", bearerToken: "tok-1" },
  get_gateway_status: {
    enabled: false,
    connectedCount: 2,
    authenticatedCount: 1,
    uid: null,
    name: null,
  },
  test_gateway: { enabled: false, bindAddr: "127.0.0.1:9100", listening: false, clientCount: 0 },
  save_gateway_settings: { enabled: true, bindAddr: "127.0.0.1:9200", bearerToken: "tok-1" },
};

describe("gateway settings dialog", () => {
  it("shows the loaded settings, the counts, the access lines and the test lines", async () => {
    const calls: string[] = [];
    mount(async (cmd) => {
      calls.push(cmd);
      return answers[cmd];
    });
    await act(async () => {});
    expect(screen.getByText("本地网关")).toBeInTheDocument();
    expect(screen.getByText("让外部程序通过本机 HTTP / WebSocket 控制客户端")).toBeInTheDocument();
    expect(screen.getByLabelText("端口")).toHaveValue("9100");
    expect(screen.getByLabelText("访问令牌")).toHaveValue("tok-1");
    expect(screen.getByRole("switch", { name: "启用网关" })).not.toBeChecked();
    expect(screen.getByTestId("connected-count")).toHaveTextContent("2");
    expect(screen.getByTestId("authenticated-count")).toHaveTextContent("1");
    expect(screen.getByText("ws://127.0.0.1:9100/ws")).toBeInTheDocument();
    expect(screen.getByText("不限速（串行）")).toBeInTheDocument();

    await act(async () => fireEvent.click(screen.getByText("测试连接")));
    expect(screen.getByText("网关开关已禁用")).toBeInTheDocument();
    expect(
      screen.getByText("端口 127.0.0.1:9100 不可达，可能被占用或启动失败"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("暂无 WebSocket 客户端连接（外部程序未启动或未认证）"),
    ).toBeInTheDocument();
  });

  it("shows the program's default token until the settings load", async () => {
    window.__VARNIK__ = { gatewayDefaultToken: "the-build-default" } as Window["__VARNIK__"];
    try {
      mount(() => new Promise(() => {}));
      await act(async () => {});
      expect(screen.getByLabelText("访问令牌")).toHaveValue("the-build-default");
    } finally {
      delete window.__VARNIK__;
    }
  });

  it("saves the switch and the typed port, then closes", async () => {
    const saves: unknown[] = [];
    const { onClose } = mount(async (cmd, args) => {
      if (cmd === "save_gateway_settings") saves.push(args);
      return answers[cmd];
    });
    await act(async () => {});
    fireEvent.click(screen.getByRole("switch", { name: "启用网关" }));
    fireEvent.change(screen.getByLabelText("端口"), { target: { value: "92x00" } });
    expect(screen.getByLabelText("端口")).toHaveValue("9200");
    await act(async () => fireEvent.click(screen.getByText("保存")));
    expect(saves).toEqual([
      { settings: { enabled: true, bearerToken: "tok-1", bindAddr: "127.0.0.1:9200" } },
    ]);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("outside the desktop program shows the notice and cannot test", async () => {
    const invoke = vi.fn(async () => null);
    const { onClose } = mount(invoke, false);
    await act(async () => {});
    expect(screen.getByText("仅桌面客户端支持本地网关")).toBeInTheDocument();
    expect(screen.getByText("测试连接").closest("button")).toBeDisabled();
    fireEvent.click(screen.getByText("取消"));
    expect(onClose).toHaveBeenCalledOnce();
    expect(invoke).not.toHaveBeenCalled();
  });
});
