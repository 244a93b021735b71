// The voice cell's waveform: one byte per bar from the content's Base64 text, resampled to the
// bars that fit the canvas (2 px bars, 2 px apart) and scaled to its height.

import { decodeBase64 } from "../../../lib/base64";

export const BAR_WIDTH = 2;
export const BAR_STEP = 4;
export const MIN_BAR_HEIGHT = 2;

/** The waveform bytes of a content's Base64 text; an empty or malformed text gives none. */
export function decodeWaveform(base64: string): number[] {
  if (!base64) return [];
  const bytes = decodeBase64(base64);
  return bytes.ok ? Array.from(bytes.value) : [];
}

/** Stretches or thins `samples` to `bars` values, spreading repeats and drops evenly. */
export function resampleWaveform(samples: readonly number[], bars: number): number[] {
  const n = samples.length;
  if (n === 0 || bars <= 0) return [];
  if (n === bars) return samples.slice();
  const out: number[] = [];
  if (n < bars) {
    const step = (bars - n) / n;
    let counter = 0;
    for (const sample of samples) {
      counter += step;
      out.push(sample);
      while (counter >= 1) {
        out.push(sample);
        counter -= 1;
      }
    }
  } else {
    const keep = 1 - (n - bars) / n;
    let counter = keep;
    for (const sample of samples) {
      counter += keep;
      if (counter >= 1) {
        out.push(sample);
        counter -= 1;
      }
    }
  }
  return out.slice(0, bars);
}

export interface Bar {
  x: number;
  height: number;
}

/** The bars of a canvas W × H: x = 4i, standing on the bottom edge, at least 2 px high. */
export function waveformBars(samples: readonly number[], width: number, height: number): Bar[] {
  const values = resampleWaveform(samples, Math.floor(width / BAR_STEP));
  const max = values.reduce((a, b) => Math.max(a, b), 0);
  const scale = max > 0 ? height / max : 0;
  return values.map((v, i) => ({ x: BAR_STEP * i, height: Math.max(v * scale, MIN_BAR_HEIGHT) }));
}
