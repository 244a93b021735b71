// The system commands (content type 99) that REST actions send to the clients concerned.

import type { Sim } from "../sim.ts";
import { GROUP, PERSON, type Group, type Message } from "../state/world.ts";

export function toPerson(
  sim: Sim,
  uids: Iterable<string>,
  cmd: string,
  param: Record<string, unknown>,
  peer: string,
  from = "",
): void {
  sim.hub.command(uids, cmd, param, () => ({ id: peer, type: PERSON }), from);
}

/** A command to each user in the person channel of the other one named. */
export function betweenTwo(
  sim: Sim,
  a: string,
  b: string,
  cmd: string,
  param: (peer: string) => Record<string, unknown>,
): void {
  sim.hub.command([a], cmd, param(b), () => ({ id: b, type: PERSON }), b);
  sim.hub.command([b], cmd, param(a), () => ({ id: a, type: PERSON }), a);
}

export function toGroup(
  sim: Sim,
  group: Group,
  cmd: string,
  param: Record<string, unknown>,
  also: string[] = [],
  from = "",
): void {
  const uids = [...sim.world.activeMembers(group).map((m) => m.uid), ...also];
  sim.hub.command(uids, cmd, param, () => ({ id: group.group_no, type: GROUP }), from);
}

/** A command in a message's own channel to everybody who takes part in it. */
export function toChannelOf(
  sim: Sim,
  m: Message,
  cmd: string,
  param: Record<string, unknown>,
  from = "",
): void {
  sim.hub.command(
    sim.world.participants(m.key),
    cmd,
    param,
    (uid) => ({ id: sim.world.viewChannelId(m, uid), type: m.channelType }),
    from,
  );
}

/** A stored system message (types 1000-2000) in a group, delivered to its members. */
export function groupSystemMessage(
  sim: Sim,
  group: Group,
  type: number,
  content: string,
  extra: { uid: string; name: string }[],
  fromUid: string,
): void {
  const { message } = sim.world.addMessage({
    fromUid,
    channelId: group.group_no,
    channelType: GROUP,
    payloadText: JSON.stringify({ type, content, extra }),
    header: { reddot: false },
  });
  sim.hub.deliver(message);
}
