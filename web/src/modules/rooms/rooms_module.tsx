// The rooms module: the route /rooms with the lobby; its tab in the tab column only behind its
// switch (off), which development and test builds may turn on for the tests and screenshots.

import { Tv } from "lucide-react";
import type { Module } from "../../core/module_manager";
import { RUZoz } from "../../core/ruzoz";
import { RoomsLobby } from "../../rooms";

/** The rooms' tab in the tab column. */
export const SHOW_ROOMS_TAB = false;

interface BuildEnv {
  DEV?: boolean;
  MODE?: string;
  VITE_SHOW_ROOMS_TAB?: string;
}

/**
 * The development switch: in a development or test build, `VITE_SHOW_ROOMS_TAB=1` at build
 * time or `?rooms=1` in the page's address shows the tab. A production build never reads either.
 */
export function roomsTabShown(
  env: BuildEnv = import.meta.env as BuildEnv,
  search = pageSearch(),
): boolean {
  if (SHOW_ROOMS_TAB) return true;
  if (!env.DEV && env.MODE !== "test") return false;
  return env.VITE_SHOW_ROOMS_TAB === "1" || new URLSearchParams(search).get("rooms") === "1";
}

function pageSearch(): string {
  return typeof location === "undefined" ? "" : location.search;
}

export class RoomsModule implements Module {
  constructor(private readonly showTab: () => boolean = () => roomsTabShown()) {}

  id(): string {
    return "RoomsModule";
  }

  init(): void {
    console.log("【RoomsModule】初始化");
    RUZoz.route.register("/rooms", () => <RoomsLobby />);
    if (!this.showTab()) return;
    RUZoz.menus.register(
      "rooms",
      () => ({
        id: "rooms",
        routePath: "/rooms",
        title: "房间",
        icon: <Tv size={22} strokeWidth={1.8} />,
        selectedIcon: <Tv size={22} strokeWidth={2.2} />,
      }),
      2000,
    );
  }
}
