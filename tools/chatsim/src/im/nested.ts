// Contents nested inside one another as deep as a test asks: a text quoting a text quoting …, or
// a merged forward of a merged forward of …, around one innermost text. Built as JSON text
// directly: the object would be too deep for JSON.stringify, which is what such a payload tests.

export type NestingKind = "reply" | "merge";

export const NESTING_KINDS: readonly NestingKind[] = ["reply", "merge"];

/**
 * The JSON text of `text` wrapped `depth` times in quotes or merged forwards; with `recordId`
 * (decimal digits) each quote or forwarded record carries it as its `message_id`, a number as
 * the service writes its 64-bit ids.
 */
export function nestedPayloadText(
  depth: number,
  kind: NestingKind,
  text: string,
  recordId?: string,
): string {
  const inner = JSON.stringify({ type: 1, content: text });
  const id = recordId === undefined ? "" : `"message_id":${recordId},`;
  // each level as small as it reads: about 30 bytes, so 2,500 levels make some 70 KB
  const [open, close] =
    kind === "reply"
      ? [`{"type":1,"reply":{${id}"payload":`, "}}"]
      : [`{"type":11,"msgs":[{${id}"payload":`, "}]}"];
  return open.repeat(depth) + inner + close.repeat(depth);
}
