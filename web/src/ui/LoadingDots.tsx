// Dots after a loading text, cycling ".", "..", "..." every 500 ms.

import { useEffect, useState } from "react";

const DOT_FRAMES = [".", "..", "..."] as const;

export function LoadingDots() {
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setFrame((n) => (n + 1) % DOT_FRAMES.length), 500);
    return () => clearInterval(timer);
  }, []);
  return <span className="inline-block w-[1.5em] text-left">{DOT_FRAMES[frame]}</span>;
}
