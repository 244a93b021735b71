// Text with its highlighted pieces; every piece is rendered as text.

import type { Piece } from "./highlight";

export function Highlighted({ pieces }: { pieces: Piece[] }) {
  return (
    <>
      {pieces.map((piece, i) =>
        piece.mark ? (
          <mark
            key={i}
            className="rounded-[2px] bg-[var(--vn-mark)] px-[1px] text-[var(--vn-theme)]"
          >
            {piece.text}
          </mark>
        ) : (
          <span key={i}>{piece.text}</span>
        ),
      )}
    </>
  );
}
