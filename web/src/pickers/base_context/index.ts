export { VnBase, joinOrgPageURL, BaseDialog } from "./VnBase";
export type {
  VnBaseContext,
  AlertOptions,
  GlobalModalOptions,
  VnBaseProps,
  UserPageRenderer,
} from "./VnBase";
export { standaloneBase } from "./standalone";
