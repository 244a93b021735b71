// Addresses the cells open in a new window: message links and the map page of a location.
// Only http and https (and ftp for links) are opened, every query parameter is URL-encoded,
// and nothing is ever opened inside the application's own web view.

import { linkHref } from "../../../data/text_parts";

const LINK_SCHEMES = new Set(["http:", "https:", "ftp:"]);
const PAGE_SCHEMES = new Set(["http:", "https:"]);

/**
 * The address a link part opens (the "www." kind gets "http://" in front), or none for
 * anything but http, https and ftp.
 */
export function safeLinkHref(text: string): string | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  let url: URL;
  try {
    url = new URL(linkHref(trimmed));
  } catch {
    return undefined;
  }
  return LINK_SCHEMES.has(url.protocol) ? url.href : undefined;
}

/** The default web map page for a location; a setting can name another http(s) page. */
export const DEFAULT_MAP_PAGE = "https://uri.amap.com/marker";

function finiteOr0(n: number): number {
  return Number.isFinite(n) ? n : 0;
}

/** The map page of a point, with longitude, latitude, title and address in its query. */
export function mapPageURL(
  point: { lng: number; lat: number; title: string; address: string },
  page = DEFAULT_MAP_PAGE,
): string | undefined {
  let url: URL;
  try {
    url = new URL(page);
  } catch {
    return undefined;
  }
  if (!PAGE_SCHEMES.has(url.protocol)) return undefined;
  const lng = finiteOr0(point.lng);
  const lat = finiteOr0(point.lat);
  url.searchParams.set("position", `${lng},${lat}`);
  url.searchParams.set("lng", String(lng));
  url.searchParams.set("lat", String(lat));
  url.searchParams.set("name", point.title);
  url.searchParams.set("title", point.title);
  url.searchParams.set("address", point.address);
  url.searchParams.set("src", "varnik");
  return url.href;
}

/**
 * The address of a sticker file, only when it lies on the chat service's own origin (sticker
 * files come from any sender and are played as animation data).
 */
export function stickerFileURL(imageURL: string, serviceOrigin: string): string | undefined {
  let url: URL;
  let service: URL;
  try {
    service = new URL(serviceOrigin);
    url = new URL(imageURL, service);
  } catch {
    return undefined;
  }
  if (!PAGE_SCHEMES.has(url.protocol) || url.origin !== service.origin) return undefined;
  return url.href;
}
