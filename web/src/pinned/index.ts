// Pinned messages: the service that keeps each channel's pinned list, the bar above a
// conversation's messages, and the message menu's pin entry.

export { PinnedMessageBar, type PinnedMessageBarProps } from "./PinnedMessageBar";
export { NOT_SYNCED_YET, PinnedService, type PinnableMessage } from "./pinned_service";
export type { PinnedEntry } from "./pinned_entry";
export { PINNED_MENU_SORT, pinnedMenuEntry, pinnableOf } from "./context_menu";
export { userDisplayName } from "./display_name";
export { PagePinnedBar, type PinnedBarParams } from "./pinned_bar.page";
export { pagePinnedService } from "./pinned_service.page";
