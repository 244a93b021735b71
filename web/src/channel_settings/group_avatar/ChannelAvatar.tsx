// The group avatar page: the avatar at 200 × 200 px and, for the owner and managers, "更换头像",
// which pushes the cropper; finishing uploads the cropped picture and pops back.

import { useRef, useState } from "react";
import type { Channel } from "../../im/model/channel";
import type { RouteContext } from "../../ui/route/route_page_model";
import { pushAvatarCropper } from "./avatar_cropper_push";
import type { AvatarUploadEnv } from "./group_avatar_upload";

export interface ChannelAvatarProps {
  channel: Channel;
  showUpload: boolean;
  context: RouteContext;
  /** The group's avatar address, asked again after each upload. */
  avatarOf(channel: Channel): string;
  env: AvatarUploadEnv;
}

export function ChannelAvatar({ channel, showUpload, context, avatarOf, env }: ChannelAvatarProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const [version, setVersion] = useState(0);
  const src = avatarOf(channel);
  return (
    <div className="flex flex-col items-center gap-6 px-4 py-8" data-testid="channel-avatar">
      <img
        key={version}
        src={src}
        alt=""
        width={200}
        height={200}
        className="h-[200px] w-[200px] rounded-xl bg-[var(--vn-bg-tertiary)] object-cover"
      />
      {showUpload && (
        <>
          <button
            type="button"
            className="h-9 rounded-md bg-[var(--vn-theme)] px-6 text-sm text-white outline-none transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1"
            onClick={() => {
              if (chooser.current) chooser.current.value = "";
              chooser.current?.click();
            }}
          >
            更换头像
          </button>
          <input
            ref={chooser}
            type="file"
            accept="image/*"
            hidden
            data-testid="avatar-file"
            onChange={(e) => {
              const file = e.target.files?.[0];
              if (!file) return;
              pushAvatarCropper(context, channel, file, env, () => setVersion((v) => v + 1));
            }}
          />
        </>
      )}
    </div>
  );
}
