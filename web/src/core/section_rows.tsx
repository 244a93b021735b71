// Rows of the settings sections (the conversation's settings, 群管理, the user page): a typed
// cell's row, a switch that spins while its change goes out, and a warning button that asks in
// the base context's confirmation before it acts.

import type { ReactNode } from "react";
import { ListItemButton, ListItemSwitch, type SwitchRowControl } from "../ui/list_items/ListItems";
import { ListItemButtonType } from "../ui/list_items/list_item_types";
import { RUZoz } from "./ruzoz";
import { Row } from "./section_manager";

/** A row of a typed cell (the registry keeps cells and props untyped). */
export function row<P extends object>(
  cell: (props: P) => ReactNode,
  properties: P & { key?: string },
): Row {
  return new Row(cell as unknown as Row["cell"], properties as Record<string, unknown>);
}

/** A switch that spins while `apply` runs; then the page reads its data again. */
export function switchRow(
  title: string,
  checked: boolean,
  apply: (on: boolean) => Promise<void>,
  page: { refresh(): void },
): Row {
  return row(ListItemSwitch, {
    key: title,
    title,
    checked,
    onCheck: async (on: boolean, control: SwitchRowControl) => {
      control.setLoading(true);
      await apply(on);
      control.setLoading(false);
      page.refresh();
    },
  });
}

/** Asks `content` in the base context's confirmation; `onOk` runs only on "确定". */
export function confirmFirst(content: string, onOk: () => void): void {
  RUZoz.shared.baseContext?.showAlert({ content, onOk });
}

/** A warning button (`key`, `title`) that asks `question` first and runs `act` only on "确定". */
export function confirmRow(key: string, title: string, question: string, act: () => void): Row {
  return row(ListItemButton, {
    key,
    title,
    type: ListItemButtonType.warn,
    onClick: () => confirmFirst(question, act),
  });
}
