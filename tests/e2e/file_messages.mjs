// The file-message fixtures of the files suite and the screen renderer (tools/screens): a file
// stored at the simulated service with the file message that points at it, a merged forward of a
// person chat, a pin set from the other side's own client, and a file pasted into a window the
// way the clipboard offers one.

import { inPage } from "./harness.mjs";

/**
 * Stores a file of `size` bytes as `name` at the service; gives the stored file
 * ({ path, size, sha256 }) and the payload of a file message (type 8) that points at it.
 */
export async function storedFileMessage(sim, name, size) {
  const stored = await sim.control("POST", "files", { name, size });
  return { stored, payload: { type: 8, name, size: stored.size, url: stored.path } };
}

/**
 * A merged forward (type 11) of a person chat between `users` ([uid, name] pairs) holding
 * `records` ([from uid, timestamp in seconds, payload]), numbered from `firstId` on.
 */
export function mergedForward(users, records, firstId) {
  return {
    type: 11,
    channel_type: 1,
    users: users.map(([uid, name]) => ({ uid, name })),
    msgs: records.map(([from_uid, timestamp, payload], index) => ({
      message_id: String(firstId + index),
      from_uid,
      timestamp,
      payload,
    })),
  };
}

/** Pins `message` (as the service recorded it) in the person chat with `peer`, as `token`'s user. */
export function pinFromOwnClient(sim, token, message, peer) {
  return fetch(`${sim.base}message/pinned`, {
    method: "POST",
    headers: { token, "content-type": "application/json" },
    body: JSON.stringify({
      message_id: message.message_idstr,
      message_seq: message.message_seq,
      channel_id: peer,
      channel_type: 1,
    }),
  });
}

/** Pastes a file made in the page from `bytes` into the main window, as the clipboard offers one. */
export function pasteFile(app, name, type, bytes) {
  return inPage(
    app,
    "main",
    `const bin = atob(arguments[2]);
     const data = new Uint8Array(bin.length);
     for (let i = 0; i < bin.length; i++) data[i] = bin.charCodeAt(i);
     const file = new File([data], arguments[0], { type: arguments[1] });
     const event = new Event("paste", { bubbles: true, cancelable: true });
     Object.defineProperty(event, "clipboardData", { value: { files: [file], types: ["Files"] } });
     document.dispatchEvent(event);`,
    name,
    type,
    Buffer.from(bytes).toString("base64"),
  );
}
