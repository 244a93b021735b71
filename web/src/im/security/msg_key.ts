// `msgKey` binds a SEND's or RECV's header fields to its encrypted payload:
// MD5(encryption(verification text)), the verification text being the fields and the payload's
// Base64 text put together without separators.

import { fail, ok, type Result } from "../../lib/result";
import type { RecvPacket } from "../proto/packets";
import { asciiText } from "./aes";
import { Md5 } from "./md5";
import type { SecurityManager } from "./security_manager";

export interface SendKeyFields {
  clientSeq: number;
  clientMsgNo: string;
  channelID: string;
  channelType: number;
}

export function sendVerificationText(fields: SendKeyFields, payloadText: string): string {
  return `${fields.clientSeq}${fields.clientMsgNo}${fields.channelID ?? ""}${fields.channelType}${payloadText}`;
}

export function recvVerificationText(packet: RecvPacket, payloadText: string): string {
  return (
    `${packet.messageID}${packet.messageSeq}${packet.clientMsgNo}${packet.timestamp}` +
    `${packet.fromUID ?? ""}${packet.channelID ?? ""}${packet.channelType}${payloadText}`
  );
}

export function msgKeyOf(security: SecurityManager, verificationText: string): Result<string> {
  const encrypted = security.encryption(verificationText);
  return encrypted.ok ? ok(Md5.init(encrypted.value)) : encrypted;
}

/**
 * Checks a RECV's `msgKey` and gives its decrypted payload (the content's UTF-8 JSON). A
 * mismatch fails with the line to log; the packet is then dropped unacknowledged.
 */
export function openRecv(security: SecurityManager, packet: RecvPacket): Result<Uint8Array> {
  const payloadText = asciiText(packet.payload);
  const expected = msgKeyOf(security, recvVerificationText(packet, payloadText));
  if (!expected.ok) return expected;
  if (expected.value !== packet.msgKey) {
    return fail(
      "非法的消息，期望msgKey:" +
        packet.msgKey +
        " 实际msgKey:" +
        expected.value +
        " 忽略此消息！！",
    );
  }
  return security.decryptionOfText(payloadText);
}
