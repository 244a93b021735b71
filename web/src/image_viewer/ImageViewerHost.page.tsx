// Mounted once at the application's root: the image viewer. It also registers the viewer's
// opening as the endpoint `imageViewer.open` ({message, url}) for whoever builds the image cells'
// services.

import { useEffect } from "react";
import { RUZoz } from "../core/ruzoz";
import type { MessageWrap } from "../data/message_wrap";
import { ImageViewer } from "./ImageViewer";
import { OPEN_IMAGE_VIEWER, openImageViewer } from "./open_viewer.page";

export function ImageViewerHost() {
  useEffect(() => {
    RUZoz.endpointManager.setMethod(OPEN_IMAGE_VIEWER, (param) => {
      const { message, url } = (param ?? {}) as { message?: MessageWrap; url?: string };
      if (message) openImageViewer(message, url ?? "");
      return true;
    });
  }, []);
  return <ImageViewer />;
}
