// JSON with 64-bit integers: bigints are written as bare digits, and integers of 16 or more
// digits in a request body are read as decimal texts so that no id loses precision.

const BIG = "\u0000big:";

export function toJson(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) =>
    typeof v === "bigint" ? BIG + v.toString() : v,
  ).replace(/"\\u0000big:(\d+)"/g, "$1");
}

/** JSON.parse, except that long integers outside strings come back as decimal texts. */
export function parseJsonLossless(text: string): unknown {
  let out = "";
  let i = 0;
  let inString = false;
  while (i < text.length) {
    const c = text[i] as string;
    if (inString) {
      out += c;
      if (c === "\\") {
        out += text[i + 1] ?? "";
        i += 2;
        continue;
      }
      if (c === '"') inString = false;
      i++;
      continue;
    }
    if (c === '"') {
      inString = true;
      out += c;
      i++;
      continue;
    }
    if ((c >= "0" && c <= "9") || c === "-") {
      let j = i + 1;
      while (j < text.length && /[0-9.eE+-]/.test(text[j] as string)) j++;
      const num = text.slice(i, j);
      out += /^-?\d{16,}$/.test(num) ? `"${num}"` : num;
      i = j;
      continue;
    }
    out += c;
    i++;
  }
  return JSON.parse(out);
}

/** A 64-bit id from a JSON value (number, decimal text or bigint); undefined when it is none. */
export function idOf(value: unknown): bigint | undefined {
  try {
    if (typeof value === "bigint") return value;
    if (typeof value === "number" && Number.isInteger(value) && value >= 0) return BigInt(value);
    if (typeof value === "string" && /^\d{1,20}$/.test(value)) return BigInt(value);
  } catch {
    return undefined;
  }
  return undefined;
}
