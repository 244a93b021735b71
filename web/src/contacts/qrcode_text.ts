// The text of the own QR code: the answer itself when it is text, else its `data`, else its
// `qrcode`.

export function qrcodeText(answer: unknown): string {
  if (typeof answer === "string") return answer;
  if (typeof answer !== "object" || answer === null) return "";
  const r = answer as Record<string, unknown>;
  if (typeof r.data === "string" && r.data) return r.data;
  return typeof r.qrcode === "string" ? r.qrcode : "";
}
