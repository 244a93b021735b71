// File messages: the file content (type 8), its card with the download, and the toolbar's file
// button with its send dialog (offering pictures only, it is the base module's image button).

export { FileContent } from "../im/model/contents/media";
export { PageFileCell, PageFileToolbar } from "./files.page";
export { saveReceivedFileOnPage } from "./file_save.page";
export { fileLookOf, fileSizeText } from "./file_types";
export { FileToolbar, type FileToolbarProps } from "./FileToolbar";
