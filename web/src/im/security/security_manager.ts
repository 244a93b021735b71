// Holds the AES key and IV of the IM link, derived at each successful CONNACK, and encrypts and
// decrypts message contents with them. Until the first key agreement there is no key, and
// nothing is encrypted or decrypted.

import { decodeBase64, encodeBase64 } from "../../lib/base64";
import { fail, ok, type Result } from "../../lib/result";
import { utf8Encode } from "../../lib/utf8";
import { AesCbc, asciiText } from "./aes";
import { Md5 } from "./md5";
import { sharedSecret } from "./x25519";

const AES_KEY_LENGTH = 16;
const IV_LENGTH = 16;
export const NO_KEY = "no link key yet: the connection has not been acknowledged";

export interface LinkKeys {
  aesKey: string;
  aesIV: string;
}

/** The AES key and IV text of a shared secret and the server's salt. */
export function deriveLinkKeys(secret: Uint8Array, salt: string): LinkKeys {
  return {
    aesKey: Md5.init(encodeBase64(secret)).substring(0, AES_KEY_LENGTH),
    aesIV: salt.length > IV_LENGTH ? salt.substring(0, IV_LENGTH) : salt,
  };
}

/** The IV bytes of an IV text: its UTF-8 bytes, zero-filled (or cut) to 16. */
export function ivBytes(aesIV: string): Uint8Array {
  const iv = new Uint8Array(IV_LENGTH);
  iv.set(utf8Encode(aesIV).subarray(0, IV_LENGTH));
  return iv;
}

export class SecurityManager {
  private keys: LinkKeys | undefined;
  private aes: AesCbc | undefined;

  get aesKey(): string {
    return this.keys?.aesKey ?? "";
  }

  get aesIV(): string {
    return this.keys?.aesIV ?? "";
  }

  get hasKey(): boolean {
    return this.keys !== undefined;
  }

  /** The cipher of the link key, none before the first agreement. */
  get cipher(): AesCbc | undefined {
    return this.aes;
  }

  setKeys(keys: LinkKeys): void {
    this.keys = { ...keys };
    this.aes = new AesCbc(utf8Encode(keys.aesKey), ivBytes(keys.aesIV));
  }

  /**
   * The key agreement of a successful CONNACK: X25519 of the connection's private key and the
   * server's key (Base64), then the AES key and IV. On failure the earlier keys stay.
   */
  agree(privateKey: Uint8Array, serverKey: string, salt: string): Result<void> {
    const peer = decodeBase64(serverKey);
    if (!peer.ok) return fail("wrong public key length");
    const secret = sharedSecret(privateKey, peer.value);
    if (!secret.ok) return secret;
    this.setKeys(deriveLinkKeys(secret.value, salt));
    return ok(undefined);
  }

  /** Base64 of AES-128-CBC of the text's UTF-8 bytes. */
  encryption(text: string): Result<string> {
    return this.encryptBytes(utf8Encode(text));
  }

  /** As `encryption`, for content already in UTF-8: its bytes are encrypted as they are. */
  encryption2(bytes: Uint8Array): Result<string> {
    return this.encryptBytes(bytes);
  }

  /** The plaintext bytes of an encrypted payload (the ASCII bytes of a Base64 text). */
  decryption(bytes: Uint8Array): Result<Uint8Array> {
    return this.decryptionOfText(asciiText(bytes));
  }

  /** As `decryption`, for the payload's Base64 text already read from its bytes. */
  decryptionOfText(base64: string): Result<Uint8Array> {
    if (!this.aes) return fail(NO_KEY);
    return this.aes.decrypt(base64);
  }

  /** Signal-protocol encryption is not used on this link: the payload goes out as it is. */
  signalEncrypt(_channel: unknown, payload: Uint8Array): Uint8Array {
    return payload;
  }

  private encryptBytes(bytes: Uint8Array): Result<string> {
    if (!this.aes) return fail(NO_KEY);
    return ok(this.aes.encrypt(bytes));
  }
}
