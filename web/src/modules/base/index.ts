// The base module: content classes and cells, the IM listeners and the base extension entries.

export { BaseModule } from "./base_module";
