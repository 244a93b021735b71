// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Login } from "./Login";
import { loadQrEncoder } from "../../ui/qr_encoder";
import { watchPromise } from "../../lib/watched_promise";
import { LoginStatus, LoginVM } from "./login_vm";

function idleVM(): LoginVM {
  const vm = new LoginVM({
    get: () => new Promise(() => {}),
    post: () => new Promise(() => {}),
    device: () => ({ device_id: "", device_name: "", device_model: "" }),
    signedIn: () => {},
    signInError: () => "",
  });
  vm.didMount = () => {};
  return vm;
}

describe("Login screen", () => {
  it("shows the scanning user, the green hint and, as text, the service's error", async () => {
    const vm = idleVM();
    render(<Login create={() => vm} />);
    expect(screen.getByText("使用Varnik扫描二维码登录")).toBeInTheDocument();
    expect(screen.getByAltText("Varnik")).toHaveAttribute("src", "/logo.png");
    await act(async () => {
      vm.loginStatus = LoginStatus.scanned;
      vm.uid = "u_alice";
      vm.notifyListener();
    });
    expect(screen.getByTestId("login-uid")).toHaveTextContent("u_alice");
    expect(screen.getByText("已扫描，请在手机上确认登录")).toBeInTheDocument();
    await act(async () => {
      vm.loginError = "<b>坏了</b>";
      vm.notifyListener();
    });
    expect(screen.queryByText("已扫描，请在手机上确认登录")).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent("<b>坏了</b>");
    expect(screen.getByRole("alert").querySelector("b")).toBeNull();
  });

  it("covers an expired code with the overlay whose button restarts", async () => {
    const vm = idleVM();
    const restart = vi.spyOn(vm, "restart").mockImplementation(() => {});
    render(<Login create={() => vm} />);
    await act(async () => {
      vm.qrcode = "vn://login/q1";
      vm.autoRefresh = false;
      vm.notifyListener();
    });
    expect(screen.getByText("二维码已失效")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /刷新/ }));
    expect(restart).toHaveBeenCalledOnce();
  });
});

describe("Login screen after a session ended", () => {
  it("shows why at once when the code came before the screen, its status poll still out", async () => {
    const early = watchPromise(Promise.resolve({ uuid: "q1", qrcode: "vn://login/q1" }));
    await early.promise;
    const polls: string[] = [];
    const vm = new LoginVM({
      get: (path) => {
        polls.push(path);
        return new Promise(() => {});
      },
      post: () => new Promise(() => {}),
      device: () => ({ device_id: "", device_name: "", device_model: "" }),
      signedIn: () => {},
      signInError: () => "数据库已损坏",
      takeEarlyCode: () => early,
    });
    render(<Login create={() => vm} />);
    await waitFor(() => expect(polls).toEqual(["user/loginstatus?uuid=q1"]));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("数据库已损坏"));
  });
});

describe("Login screen's code shown", () => {
  it("tells onCodeShown each code it puts on screen, and marks it for the start-up benchmark", async () => {
    performance.clearMarks("login-qrcode-shown");
    await loadQrEncoder();
    const vm = idleVM();
    const onCodeShown = vi.fn();
    render(<Login create={() => vm} onCodeShown={onCodeShown} />);
    expect(onCodeShown).not.toHaveBeenCalled();
    for (const code of ["vn://login/q1", "vn://login/q2"]) {
      await act(async () => {
        vm.qrcode = code;
        vm.notifyListener();
      });
    }
    expect(onCodeShown).toHaveBeenCalledTimes(2);
    expect(performance.getEntriesByName("login-qrcode-shown")).toHaveLength(2);
  });
});
