// The group-management feature: "群管理" and its sections, the group blacklist and managers,
// the message-receipt switch and the member-approval cell.

export { ApproveGroupMemberCell } from "./ApproveGroupMemberCell";
export { groupManagerRow, manageSectionBuilders, receiptRow } from "./manage_sections.page";
