export { FileModule } from "./file_module";
