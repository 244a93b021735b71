// The avatar cropper pushed as a sub-page: its finish button crops the picture to a PNG file and
// uploads it, busy from the first click to the end; the page pops once the upload went through.

import type { RouteContext } from "../route/route_page_model";
import { cropFinisher, type UploadOutcome } from "./crop_finish";
import { VnAvatarEditor, type VnAvatarEditorHandle } from "./VnAvatarEditor";

export interface AvatarCropperOptions {
  title: string;
  fileName: string;
  upload(png: File): Promise<UploadOutcome>;
  /** "处理图片失败" (no error) or the upload's failure. */
  failed(text: string, error?: string): void;
  /** The upload went through; the page pops after it. */
  done(): void;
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
    onFinish: cropFinisher({
      canvas: () => editor.current?.getImageScaledToCanvas(),
      button: () => page,
      upload: options.upload,
      failed: options.failed,
      fileName: options.fileName,
      done: () => {
        options.done();
        context.pop();
      },
    }),
  });
}
