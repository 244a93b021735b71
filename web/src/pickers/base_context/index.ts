export { VnBase, joinOrgPageURL, BaseDialog } from "./VnBase";
export type { VnBaseContext, AlertOptions, GlobalModalOptions, VnBaseProps } from "./VnBase";
export { standaloneBase } from "./standalone";
