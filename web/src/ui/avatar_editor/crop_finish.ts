// The cropper's finish button: the PNG is made and uploaded with the button busy from the first
// click to the end, so that a second click cannot upload the picture twice.

import type { FinishButtonControl } from "../route/route_page_model";
import { canvasToPngFile } from "./avatar_crop";

export type UploadOutcome = { ok: true } | { ok: false; error: string };

export interface CropFinishDeps {
  /** The cropped picture, none before it has loaded. */
  canvas(): Pick<HTMLCanvasElement, "toBlob"> | undefined;
  /** The finish button of the cropper's page, once the page has handed it over. */
  button(): FinishButtonControl | undefined;
  upload(png: File): Promise<UploadOutcome>;
  /** "处理图片失败" or the upload's failure. */
  failed(text: string, error?: string): void;
  done(): void;
  /** The PNG's file name (the group avatar's by default). */
  fileName?: string;
}

/** The finish action; a click while one runs does nothing. */
export function cropFinisher(deps: CropFinishDeps): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    running = true;
    const button = deps.button();
    button?.loading(true);
    try {
      const canvas = deps.canvas();
      const png = canvas ? await canvasToPngFile(canvas, deps.fileName) : undefined;
      if (!png) {
        deps.failed("处理图片失败");
        return;
      }
      const outcome = await deps.upload(png);
      if (!outcome.ok) {
        deps.failed("上传头像失败", outcome.error);
        return;
      }
      deps.done();
    } finally {
      button?.loading(false);
      running = false;
    }
  };
}
