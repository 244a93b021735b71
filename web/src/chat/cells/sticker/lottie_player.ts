// The sticker player: lottie-web's light build, which has no expression support, so animation
// data from a sender never runs as code. SVG renderer, looped.

import lottie from "lottie-web/build/player/lottie_light";
import type { StickerPlayer } from "./LottieStickerCell";

export const lightLottiePlayer: StickerPlayer = {
  play(container, animationData) {
    const animation = lottie.loadAnimation({
      container,
      renderer: "svg",
      loop: true,
      autoplay: true,
      animationData,
    });
    return () => animation.destroy();
  },
};

/** Animation data of a sticker file: an answer that is not OK or not JSON is a failure. */
export async function fetchStickerJSON(url: string): Promise<unknown> {
  const answer = await fetch(url, { credentials: "omit" });
  if (!answer.ok) throw new Error(`sticker answer ${answer.status}`);
  return (await answer.json()) as unknown;
}
