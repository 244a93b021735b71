// The avatar cropper: the chosen picture under a circular window; the picture can be dragged.

import AvatarEditor, { type AvatarEditorRef } from "react-avatar-editor";
import { forwardRef, useImperativeHandle, useRef } from "react";
import { AVATAR_EDITOR } from "./avatar_crop";

const DISPLAY_SCALE = 0.88;

export interface VnAvatarEditorHandle {
  /** The cropped picture at the canvas's size; none before the picture has loaded. */
  getImageScaledToCanvas(): HTMLCanvasElement | undefined;
}

export const VnAvatarEditor = forwardRef<VnAvatarEditorHandle, { file: File }>(
  function VnAvatarEditor({ file }, ref) {
    const editor = useRef<AvatarEditorRef>(null);
    useImperativeHandle(ref, () => ({
      getImageScaledToCanvas: () => editor.current?.getImageScaledToCanvas() ?? undefined,
    }));
    return (
      <div
        className="flex justify-center py-4"
        data-testid="avatar-editor"
        // The editor's 402 px does not fit the 380 px panel: it is drawn 0.88 times as large.
        style={{ zoom: DISPLAY_SCALE }}
      >
        <AvatarEditor
          ref={editor}
          image={file}
          width={AVATAR_EDITOR.width}
          height={AVATAR_EDITOR.height}
          border={AVATAR_EDITOR.border}
          color={AVATAR_EDITOR.borderColor}
          borderRadius={AVATAR_EDITOR.borderRadius}
          scale={AVATAR_EDITOR.scale}
          rotate={AVATAR_EDITOR.rotate}
          style={{ borderRadius: 6, background: "var(--vn-bg-tertiary)" }}
        />
      </div>
    );
  },
);
