import { describe, expect, it, vi } from "vitest";
import { afterSignIn, decideLayout, isLoginRole } from "./app_layout";

describe("application layout", () => {
  it.each([
    ["login", "", "/index.html", true],
    ["main", "#/login", "/login", false],
    ["unknown", "#/login?x", "/index.html", true],
    ["unknown", "", "/app/login", true],
    ["unknown", "", "/index.html", false],
  ])("label %s, hash %j, path %s: login role %s", (label, hash, path, expected) => {
    expect(isLoginRole(label, hash, path)).toBe(expected);
  });

  it.each([
    [{ initialized: false, loginRole: true, hasLoginRoute: true, signedIn: false }, "initializing"],
    [{ initialized: true, loginRole: true, hasLoginRoute: true, signedIn: false }, "login"],
    [{ initialized: true, loginRole: true, hasLoginRoute: false, signedIn: false }, "loginMissing"],
    [{ initialized: true, loginRole: false, hasLoginRoute: true, signedIn: false }, "waitingLogin"],
    [{ initialized: true, loginRole: false, hasLoginRoute: true, signedIn: true }, "main"],
  ])("%j shows %s", (state, kind) => {
    expect(decideLayout(state).kind).toBe(kind);
  });

  it("after sign-in switches to the main window, then asks for notifications, even after a failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const calls: string[] = [];
    await afterSignIn({
      desktop: true,
      switchToMainWindow: async () => {
        calls.push("switch");
        throw "no main window";
      },
      requestNotificationPermission: async () => calls.push("permission"),
    });
    expect(calls).toEqual(["switch", "permission"]);
    vi.restoreAllMocks();
  });
});
