// The one-field text editor page: when its finish button may be used, and the push that puts it
// onto a settings page.

/** Whether the finish button is disabled for `text`. */
export function finishDisabled(text: string, maxCount: number | undefined, allowEmpty: boolean) {
  if (!allowEmpty && text.length === 0) return true;
  return maxCount !== undefined && maxCount > 0 && text.length > maxCount;
}

/** Whether `text` is longer than `maxCount` (no maximum: never). */
export function overLimit(text: string, maxCount: number | undefined): boolean {
  return maxCount !== undefined && maxCount > 0 && text.length > maxCount;
}
