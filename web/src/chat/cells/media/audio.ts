// What a voice clip's bytes are: AMR (played by the AMR player) or a type for the audio
// element, sniffed from the first bytes. Clip lengths as the cells write them.

export type ClipKind =
  | { player: "amr" }
  | { player: "audio"; mime: "audio/mp4" | "audio/mpeg" | "audio/wav" | "audio/ogg" };

function startsWith(bytes: Uint8Array, text: string, offset = 0): boolean {
  if (bytes.length < offset + text.length) return false;
  for (let i = 0; i < text.length; i++) if (bytes[offset + i] !== text.charCodeAt(i)) return false;
  return true;
}

export function sniffClip(bytes: Uint8Array): ClipKind {
  if (startsWith(bytes, "#!AMR")) return { player: "amr" };
  if (startsWith(bytes, "ftyp", 4)) return { player: "audio", mime: "audio/mp4" };
  const b0 = bytes[0];
  const b1 = bytes[1];
  if (startsWith(bytes, "ID3") || (b0 === 0xff && b1 !== undefined && (b1 & 0xe0) === 0xe0)) {
    return { player: "audio", mime: "audio/mpeg" };
  }
  if (startsWith(bytes, "RIFF")) return { player: "audio", mime: "audio/wav" };
  if (startsWith(bytes, "OggS")) return { player: "audio", mime: "audio/ogg" };
  return { player: "audio", mime: "audio/mp4" };
}

function two(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

/** Seconds rounded up, as minutes and seconds of at least two digits each: 61.2 → "01:02". */
export function clipLengthText(seconds: number): string {
  const whole = Math.max(Math.ceil(Number.isFinite(seconds) ? seconds : 0), 0);
  return `${two(Math.floor(whole / 60))}:${two(whole % 60)}`;
}

/** The video badge: the length minus the playback position, in whole seconds. */
export function videoRemainingText(lengthSeconds: number, currentSeconds: number): string {
  const left = Math.max(Math.floor(lengthSeconds - currentSeconds), 0);
  return `${two(Math.floor(left / 60))}:${two(left % 60)}`;
}

/** The fraction of the strong waveform layer while a clip plays. */
export function playedFraction(position: number, duration: number): number {
  if (!(duration > 0)) return 0;
  return Math.min(Math.max(position / duration, 0), 1);
}
