// The selection bar's status text.

export function selectionStatus(checked: number): string {
  return checked > 0 ? `已选 ${checked} 条` : "请选择消息";
}
