// X25519 (RFC 7748) key pairs and shared secrets for the IM link's key agreement.

import { x25519 } from "@noble/curves/ed25519.js";
import { fail, ok, type Result } from "../../lib/result";

export const KEY_LENGTH = 32;

export interface KeyPair {
  privateKey: Uint8Array;
  publicKey: Uint8Array;
}

/** Clears the lowest three bits of the first byte and the top bit of the last, sets bit 254. */
export function clampPrivateKey(seed: Uint8Array): Uint8Array {
  const key = Uint8Array.from(seed);
  key[0] = (key[0] as number) & 248;
  key[31] = ((key[31] as number) & 127) | 64;
  return key;
}

/** The key pair of a 32-byte private key (clamped), its public key X25519(key, 9). */
export function keyPairFromSeed(seed: Uint8Array): Result<KeyPair> {
  if (seed.length !== KEY_LENGTH) return fail("wrong seed length");
  const privateKey = clampPrivateKey(seed);
  return ok({ privateKey, publicKey: x25519.getPublicKey(privateKey) });
}

/** A key pair from the secure random source. */
export function generateKeyPair(): KeyPair {
  const pair = keyPairFromSeed(crypto.getRandomValues(new Uint8Array(KEY_LENGTH)));
  if (!pair.ok) throw new Error(pair.error); // cannot happen: the seed has the right length
  return pair.value;
}

/** X25519(privateKey, publicKey). Peer keys of small order (an all-zero secret) are refused. */
export function sharedSecret(privateKey: Uint8Array, publicKey: Uint8Array): Result<Uint8Array> {
  if (privateKey.length !== KEY_LENGTH) return fail("wrong secret key length");
  if (publicKey.length !== KEY_LENGTH) return fail("wrong public key length");
  try {
    return ok(x25519.getSharedSecret(privateKey, publicKey));
  } catch (error) {
    return fail(error instanceof Error ? error.message : String(error));
  }
}
