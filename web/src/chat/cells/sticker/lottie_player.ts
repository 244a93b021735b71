// The sticker player: lottie-web's light build, which has no expression support, so animation
// data from a sender never runs as code. SVG renderer, looped while on screen. The player is
// loaded with the first sticker shown (it touches a canvas as it loads).

import type { StickerPlayer } from "./LottieStickerCell";
import { playWhileVisible } from "./play_while_visible";

type Lottie = (typeof import("lottie-web/build/player/lottie_light"))["default"];

let loading: Promise<Lottie> | undefined;

function lightLottie(): Promise<Lottie> {
  loading ??= import("lottie-web/build/player/lottie_light").then((module) => module.default);
  return loading;
}

export const lightLottiePlayer: StickerPlayer = {
  play(container, animationData) {
    let stopped = false;
    let destroy: (() => void) | undefined;
    void lightLottie().then((lottie) => {
      if (stopped) return;
      const animation = lottie.loadAnimation({
        container,
        renderer: "svg",
        loop: true,
        autoplay: true,
        animationData,
      });
      const unwatch = playWhileVisible(container, animation);
      destroy = () => {
        unwatch();
        animation.destroy();
      };
    });
    return () => {
      stopped = true;
      destroy?.();
    };
  },
};

/** Animation data of a sticker file: an answer that is not OK or not JSON is a failure. */
export async function fetchStickerJSON(url: string): Promise<unknown> {
  const answer = await fetch(url, { credentials: "omit" });
  if (!answer.ok) throw new Error(`sticker answer ${answer.status}`);
  return (await answer.json()) as unknown;
}
