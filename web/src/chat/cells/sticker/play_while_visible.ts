// A looping sticker plays only while some of it is on screen: one scrolled out of the list's
// view, or kept below it by the list's overscan, would otherwise draw every frame for nobody,
// and each of its frames costs the page a paint.

export interface Playable {
  play(): void;
  pause(): void;
}

type Observe = (target: Element, onChange: (visible: boolean) => void) => () => void;

/** Watches `target` with an IntersectionObserver; gives the stop. */
export const observeVisibility: Observe = (target, onChange) => {
  const observer = new IntersectionObserver((entries) => {
    const last = entries[entries.length - 1];
    if (last) onChange(last.isIntersecting);
  });
  observer.observe(target);
  return () => observer.disconnect();
};

/** Plays `animation` while `container` is visible and pauses it while not; gives the stop. */
export function playWhileVisible(
  container: Element,
  animation: Playable,
  observe: Observe = observeVisibility,
): () => void {
  let playing = true;
  return observe(container, (visible) => {
    if (visible === playing) return;
    playing = visible;
    if (visible) animation.play();
    else animation.pause();
  });
}
