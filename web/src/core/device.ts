// The device identity sent with a sign-in code request: a stored random identifier and names
// read from the user agent.

import { StorageKeys, type StorageService } from "../storage";

function randomHex(random: () => number): string {
  return Math.floor(random() * 16).toString(16);
}

/** "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx": x a random hex digit, y one of 8, 9, a, b. */
export function newDeviceId(random: () => number = Math.random): string {
  return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, (c) =>
    c === "x" ? randomHex(random) : (8 + Math.floor(random() * 4)).toString(16),
  );
}

export function loadDeviceId(storage: StorageService, random?: () => number): string {
  const stored = storage.getItem(StorageKeys.deviceId);
  if (stored) return stored;
  const id = newDeviceId(random);
  storage.setItem(StorageKeys.deviceId, id);
  return id;
}

export function deviceNameOf(userAgent: string): string {
  let m: RegExpMatchArray | null;
  if ((m = userAgent.match(/Windows NT ([\d.]+)/))) return "Windows " + m[1];
  if ((m = userAgent.match(/Macintosh.*?Mac OS X ([\d_.]+)/)))
    return "MacOS " + (m[1] ?? "").replace(/_/g, ".");
  if ((m = userAgent.match(/Android ([\d.]+)/))) return "Android " + m[1];
  if ((m = userAgent.match(/(?:iPhone|iPad|iPod).*? OS ([\d_]+)/)))
    return "iOS " + (m[1] ?? "").replace(/_/g, ".");
  if (/Linux/.test(userAgent)) return "Linux (version not available)";
  return "Unknown OS and version";
}

export function deviceModelOf(userAgent: string): string {
  let m: RegExpMatchArray | null;
  if ((m = userAgent.match(/Chrome\/(\d+)/))) return "Chrome " + m[1];
  if ((m = userAgent.match(/Firefox\/(\d+)/))) return "Firefox " + m[1];
  if (!/Chrome/.test(userAgent) && (m = userAgent.match(/Version\/([\d.]+).*Safari/)))
    return "Safari " + m[1];
  if ((m = userAgent.match(/Edg(?:e)?\/(\d+)/))) return "Edge " + m[1];
  return "Unknown browser";
}
