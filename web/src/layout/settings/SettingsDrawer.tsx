// The settings drawer of the tab column over the page's services.

import { useDrawerPage } from "./drawer.page";
import { SettingsDrawerView, type SettingsDrawerProps } from "./SettingsDrawerView";

export function SettingsDrawer(props: SettingsDrawerProps) {
  return <SettingsDrawerView {...props} page={useDrawerPage()} />;
}
