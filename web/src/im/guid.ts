// Random identifiers: a Guid is eight groups of four random lowercase hexadecimal digits in the
// form 8-4-4-4-12.

export function newGuid(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  let hex = "";
  for (const byte of bytes) hex += byte.toString(16).padStart(2, "0");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** 32 random lowercase hexadecimal digits. */
export function newHex32(): string {
  return newGuid().replace(/-/g, "");
}
