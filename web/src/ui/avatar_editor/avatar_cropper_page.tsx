// The avatar cropper pushed as a sub-page: its finish button crops the picture to a PNG file
// and hands it on; the page pops when the owner is done with it.

import type { RouteContext } from "../route/route_page_model";
import { canvasToPngFile } from "./avatar_crop";
import { VnAvatarEditor, type VnAvatarEditorHandle } from "./VnAvatarEditor";

export interface AvatarCropperOptions {
  title: string;
  fileName: string;
  /** Uploads the cropped file; true pops the page. */
  onCropped(png: File): Promise<boolean>;
  /** The picture could not be made into a PNG. */
  onCropFailed(): void;
}

export function pushAvatarCropperPage(
  context: RouteContext,
  file: File,
  options: AvatarCropperOptions,
): void {
  const editor: { current: VnAvatarEditorHandle | null } = { current: null };
  let page: RouteContext | undefined;
  context.push(<VnAvatarEditor ref={(h) => void (editor.current = h)} file={file} />, {
    title: options.title,
    showFinishButton: true,
    onFinishContext: (control) => {
      page = control;
    },
    onFinish: async () => {
      const canvas = editor.current?.getImageScaledToCanvas();
      const png = canvas ? await canvasToPngFile(canvas, options.fileName) : undefined;
      if (!png) {
        options.onCropFailed();
        return;
      }
      page?.loading(true);
      const done = await options.onCropped(png);
      page?.loading(false);
      if (done) context.pop();
    },
  });
}
