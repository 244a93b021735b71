// Raised inside the codec only; Proto turns it into a failed Result at its boundary.

export class CodecError extends Error {
  override readonly name = "CodecError";
}
