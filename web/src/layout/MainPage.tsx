// The signed-in main window: the tab column, the middle column (the selected menu's page; every
// page shown so far stays mounted) and the right column's view stack. At 640 px or less the
// right column lies over the middle one and slides in while its stack holds views.

import { useState, type ReactNode } from "react";
import { MessageSquare } from "lucide-react";
import type { MainVM } from "./main_vm";
import { OpenChannelContext } from "../core/open_channel";
import { TabNormalScreen } from "./TabNormalScreen";
import { VnViewQueue } from "../ui/VnViewQueue";
import { WindowButtons } from "./WindowButtons";
import { GatewaySettingsDialog } from "../gateway/settings/GatewaySettingsDialog";
import { ProfileDialog } from "./settings/ProfileDialog";
import { VersionDialog } from "./settings/VersionDialog";
import { useMainWindowPage, useOpenChannel } from "./main_page.page";
import "./layout.css";

function EmptyConversation() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 bg-[var(--vn-bg-secondary)] text-[var(--vn-text-secondary)]">
      <MessageSquare size={64} strokeWidth={1.2} className="opacity-40" />
      <span className="text-[13px]">选择一个会话开始聊天</span>
    </div>
  );
}

/** One mounted view per route shown so far; only the selected one is visible. */
function MainContentLeft({ vm, route }: { vm: MainVM; route(path: string): ReactNode }) {
  const [elements] = useState(() => new Map<string, ReactNode>());
  const current = vm.currentMenus?.routePath;
  return (
    <div className="relative h-full">
      {vm.historyRoutePaths.map((path) => {
        if (!elements.has(path)) elements.set(path, route(path));
        return (
          // Hidden pages keep their layout, so their scroll positions stay.
          <div
            key={path}
            className={`absolute inset-0 ${path === current ? "" : "invisible pointer-events-none"}`}
            aria-hidden={path !== current}
            data-route={path}
          >
            {elements.get(path)}
          </div>
        );
      })}
    </div>
  );
}

/** Hands the open channel to the views below; a change redraws only the views that read it. */
function OpenChannelScope({ children }: { children: ReactNode }) {
  return <OpenChannelContext value={useOpenChannel()}>{children}</OpenChannelContext>;
}

export function MainPage() {
  const { vm, stacks, rooms, rightOpen, uid, appVersion, route, windowControls } =
    useMainWindowPage();
  return (
    <OpenChannelScope>
      <div
        className="flex h-screen w-screen overflow-hidden bg-[var(--vn-bg)] text-[var(--vn-text)]"
        data-testid="main-page"
        data-uid={uid}
      >
        <TabNormalScreen vm={vm} />
        <div
          className={`vn-layout-content ${rightOpen ? "vn-layout-open" : ""}`}
          data-testid="layout-content"
        >
          {!rooms && (
            <div className="vn-layout-middle">
              <VnViewQueue
                stack={stacks.left}
                name="left"
                keepMounted
                root={<MainContentLeft vm={vm} route={route} />}
              />
            </div>
          )}
          <div className="vn-layout-right" data-testid="layout-right">
            {rooms ? (
              <VnViewQueue keepMounted stack={stacks.rooms} name="rooms" root={route("/rooms")} />
            ) : (
              <VnViewQueue
                stack={stacks.chat}
                name="chat"
                keepMounted
                root={<EmptyConversation />}
              />
            )}
          </div>
          <WindowButtons controls={windowControls} />
        </div>
        {vm.showNewVersion && vm.lastVersionInfo && (
          <VersionDialog
            current={appVersion}
            target={vm.lastVersionInfo}
            onClose={() => vm.setFlag("showNewVersion", false)}
          />
        )}
        {vm.showGatewaySettings && (
          <GatewaySettingsDialog onClose={() => vm.setFlag("showGatewaySettings", false)} />
        )}
        {vm.showMeInfo && <ProfileDialog onClose={() => vm.setFlag("showMeInfo", false)} />}
      </div>
    </OpenChannelScope>
  );
}
