// A file's square tile: the kind's colour with its white icon.

import { File, FileArchive, FileSpreadsheet, FileText, Presentation } from "lucide-react";
import type { FileIcon } from "./file_types";

const ICONS: Record<FileIcon, typeof File> = {
  document: FileText,
  spreadsheet: FileSpreadsheet,
  presentation: Presentation,
  archive: FileArchive,
  plain: File,
};

export function FileTile({ icon, color, size }: { icon: FileIcon; color: string; size: number }) {
  const Icon = ICONS[icon];
  return (
    <span
      data-testid="file-tile"
      className="flex shrink-0 items-center justify-center rounded-lg text-white"
      style={{ width: size, height: size, background: color }}
    >
      <Icon size={Math.round(size * 0.55)} strokeWidth={1.8} />
    </span>
  );
}
