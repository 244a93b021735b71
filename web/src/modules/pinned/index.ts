export { PinnedModule } from "./pinned_module";
