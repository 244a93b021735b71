// The cell of each message: revoked and burnt messages first, then by content type. Cells that
// need services beyond the conversation context get them here, once, so that every row keeps
// the same component.

import type { ComponentType, ReactNode } from "react";
import type { MessageWrap } from "../../data/message_wrap";
import type { Channel } from "../../im/model/channel";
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
import { MergeforwardCell } from "./merge_forward/MergeforwardCell";
import { VideoCell } from "./media/VideoCell";
import type { VideoSources } from "./media/video_sources";
import { VoiceCell } from "./media/VoiceCell";
import type { VoiceClips } from "./media/voice_playback";
import { JoinOrganizationCell } from "./organization/JoinOrganizationCell";
import { LottieStickerCell, type StickerServices } from "./sticker/LottieStickerCell";
import { TextCell } from "./text/TextCell";

export interface CellProps {
  message: MessageWrap;
  context: CellContext;
}

export interface CellServices<J> {
  image: ImageCellServices<J>;
  openCard(uid: string, channel: Channel, vercode: string): void;
  openInvitation(orgId: string, inviter: string, code: string): void;
  /** Shows the record list of a merged-forward message in a dialog. */
  openRecords(list: ReactNode): void;
  voice: VoiceClips;
  videos: VideoSources;
  sticker: StickerServices;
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
  const Voice = (props: CellProps) => <VoiceCell {...props} clips={services.voice} />;
  const Video = (props: CellProps) => <VideoCell {...props} videos={services.videos} />;
  const Sticker = (props: CellProps) => (
    <LottieStickerCell {...props} services={services.sticker} />
  );
  const Invitation = (props: CellProps) => (
    <JoinOrganizationCell {...props} openInvitation={services.openInvitation} />
  );
  const Merged = (props: CellProps) => (
    <MergeforwardCell {...props} openRecords={services.openRecords} />
  );
  const own: Partial<Record<CellKind, ComponentType<CellProps>>> = {
    revoke: RevokeCell,
    flame: FlameMessageCell,
    text: TextCell,
    image: Image,
    gif: GifCell,
    voice: Voice,
    video: Video,
    lottieSticker: Sticker,
    joinOrganization: Invitation,
    mergeForward: Merged,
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
