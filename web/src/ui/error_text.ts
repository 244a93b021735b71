// The text to show for a failed request: the service's message, else the rejection's own text,
// else the given fallback.

export function errorText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error) return error;
  if (error && typeof error === "object") {
    const record = error as { msg?: unknown; message?: unknown };
    if (typeof record.msg === "string" && record.msg) return record.msg;
    if (error instanceof Error) return fallback;
    if (typeof record.message === "string" && record.message) return record.message;
  }
  return fallback;
}
