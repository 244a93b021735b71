// The cell of each message: revoked and burnt messages first, then by content type. Cells that
// need services beyond the conversation context get them here, once, so that every row keeps
// the same component.

import type { ComponentType } from "react";
import type { MessageWrap } from "../../data/message_wrap";
import { TypingCell } from "../typing/TypingCell";
import type { CellContext } from "./cell_context";
import { cellKindFor, type CellKind } from "./cell_kind";
import { CardCell } from "./card/CardCell";
import { GameCell } from "./game/GameCell";
import { LocationCell } from "./location/LocationCell";
import { GifCell, ImageCell, type ImageCellServices } from "./media/ImageCell";
import {
  FlameMessageCell,
  RevokeCell,
  ScreenshotCell,
  SignalMessageCell,
  SystemCell,
  UnknownCell,
} from "./notices/NoticeCells";
import { TextCell } from "./text/TextCell";

export interface CellProps {
  message: MessageWrap;
  context: CellContext;
}

export interface CellServices<J> {
  image: ImageCellServices<J>;
  openCard(uid: string, vercode: string): void;
  /** The web map page for locations (an http(s) address). */
  mapPage?: string;
  /** Cells other modules register (files, red envelopes, approvals, merged forwards...). */
  registered?(kind: CellKind, contentType: number): ComponentType<CellProps> | undefined;
}

export function createCellFactory<J>(
  services: CellServices<J>,
): (message: MessageWrap) => ComponentType<CellProps> | undefined {
  const Image = (props: CellProps) => <ImageCell {...props} services={services.image} />;
  const Card = (props: CellProps) => <CardCell {...props} openCard={services.openCard} />;
  const Location = (props: CellProps) => <LocationCell {...props} mapPage={services.mapPage} />;
  const own: Partial<Record<CellKind, ComponentType<CellProps>>> = {
    revoke: RevokeCell,
    flame: FlameMessageCell,
    text: TextCell,
    image: Image,
    gif: GifCell,
    location: Location,
    card: Card,
    screenshot: ScreenshotCell,
    signalError: SignalMessageCell,
    game: GameCell,
    typing: TypingCell,
    system: SystemCell,
    unknown: UnknownCell,
  };
  return (message) => {
    const kind = cellKindFor({
      revoked: message.revoke,
      flame: message.flame,
      contentType: message.contentType,
    });
    return services.registered?.(kind, message.contentType) ?? own[kind] ?? UnknownCell;
  };
}
