// The kind of a file by its name's extension, with the colours of the message card's icon and
// the send dialog's tile, and the size text of a byte count.

export type FileKind = "word" | "excel" | "ppt" | "pdf" | "zip" | "rar" | "image" | "plain";

/** Which icon the card draws for the kind. */
export type FileIcon = "document" | "spreadsheet" | "presentation" | "archive" | "plain";

export interface FileLook {
  kind: FileKind;
  icon: FileIcon;
  /** The card's icon colour. */
  cellColor: string;
  /** The send dialog's tile colour. */
  tileColor: string;
}

const PLAIN: FileLook = {
  kind: "plain",
  icon: "plain",
  cellColor: "#8A94A6",
  tileColor: "rgb(255, 182, 24)",
};

const LOOKS: readonly [readonly string[], FileLook][] = [
  [
    [".doc", ".docx"],
    { kind: "word", icon: "document", cellColor: "#497EF7", tileColor: "rgb(73, 126, 247)" },
  ],
  [
    [".xls", ".xlsx"],
    { kind: "excel", icon: "spreadsheet", cellColor: "#27CCA3", tileColor: "rgb(39, 204, 163)" },
  ],
  [
    [".ppt"],
    { kind: "ppt", icon: "presentation", cellColor: "#FF7A45", tileColor: "rgb(255, 182, 24)" },
  ],
  [
    [".pdf"],
    { kind: "pdf", icon: "document", cellColor: "#FF5B10", tileColor: "rgb(255, 91, 16)" },
  ],
  [
    [".zip"],
    { kind: "zip", icon: "archive", cellColor: "#F5A94E", tileColor: "rgb(234, 156, 112)" },
  ],
  [
    [".rar"],
    { kind: "rar", icon: "archive", cellColor: "#F5A94E", tileColor: "rgb(245, 180, 80)" },
  ],
  [[".png", ".jpg", ".jpeg", ".bmp", ".gif"], { ...PLAIN, kind: "image" }],
];

/** The text from the last "." of `name` on, lower-cased; "" when there is no ".". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.substring(dot).toLowerCase();
}

export function fileLookOf(name: string): FileLook {
  const extension = extensionOf(name);
  if (!extension) return PLAIN;
  return LOOKS.find(([extensions]) => extensions.includes(extension))?.[1] ?? PLAIN;
}

const KB = 1024;
const MB = 1024 * 1024;
const GB = 1024 * 1024 * 1024;

/** "1023 B", "1.00 KB", "1.00 M", "1.00G". */
export function fileSizeText(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(2)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(2)} M`;
  return `${(bytes / GB).toFixed(2)}G`;
}
