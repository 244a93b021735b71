// File types by extension, their icon colours and the size text of file results.

export const FileType = {
  Unkown: 0,
  Word: 1,
  Image: 2,
  Excel: 3,
  PPT: 4,
  PDF: 5,
  ZIP: 6,
  RAR: 7,
} as const;
export type FileType = (typeof FileType)[keyof typeof FileType];

const BY_EXTENSION: Record<string, FileType> = {
  ".png": FileType.Image,
  ".jpg": FileType.Image,
  ".jpeg": FileType.Image,
  ".bmp": FileType.Image,
  ".gif": FileType.Image,
  ".doc": FileType.Word,
  ".docx": FileType.Word,
  ".xls": FileType.Excel,
  ".xlsx": FileType.Excel,
  ".ppt": FileType.PPT,
  ".pdf": FileType.PDF,
  ".zip": FileType.ZIP,
  ".rar": FileType.RAR,
};

export function fileTypeOf(name: string): FileType {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return FileType.Unkown;
  return BY_EXTENSION[name.slice(dot).toLowerCase()] ?? FileType.Unkown;
}

const COLOURS: Partial<Record<FileType, string>> = {
  [FileType.Word]: "rgb(73, 126, 247)",
  [FileType.Excel]: "rgb(39, 204, 163)",
  [FileType.PPT]: "rgb(255, 182, 24)",
  [FileType.PDF]: "rgb(255, 91, 16)",
  [FileType.ZIP]: "rgb(234, 156, 112)",
  [FileType.RAR]: "rgb(245, 180, 80)",
};

export function fileIconColor(type: FileType): string {
  return COLOURS[type] ?? "rgb(255, 182, 24)";
}

export function fileSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(2)} KB`;
  if (bytes < 1073741824) return `${(bytes / 1048576).toFixed(2)} M`;
  return `${(bytes / 1073741824).toFixed(2)}G`;
}
