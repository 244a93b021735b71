// Mounted once at the application's root: the image viewer, the panels' confirmation and
// channel search dialogs, and the bridge that lets plain modules show toasts. It also registers
// the viewer's opening as the endpoint `imageViewer.open` ({message, url}) for whoever builds
// the image cells' services.

import { Toast } from "@base-ui/react/toast";
import { useEffect } from "react";
import { RUZoz } from "../core/ruzoz";
import type { MessageWrap } from "../data/message_wrap";
import { ConfirmHost } from "../channel_settings/confirm";
import { ChannelSearchHost } from "../channel_settings/rows/ChannelSearch";
import { setToastSink } from "../ui/panel_toasts";
import { ImageViewer } from "./ImageViewer";
import { OPEN_IMAGE_VIEWER, openImageViewer } from "./open_viewer";

function ToastBridge() {
  const toasts = Toast.useToastManager();
  useEffect(() => setToastSink((type, title) => toasts.add({ title, type })), [toasts]);
  return null;
}

export function ImageViewerHost() {
  useEffect(() => {
    RUZoz.endpointManager.setMethod(OPEN_IMAGE_VIEWER, (param) => {
      const { message, url } = (param ?? {}) as { message?: MessageWrap; url?: string };
      if (message) openImageViewer(message, url ?? "");
      return true;
    });
  }, []);
  return (
    <>
      <ToastBridge />
      <ConfirmHost />
      <ChannelSearchHost />
      <ImageViewer />
    </>
  );
}
