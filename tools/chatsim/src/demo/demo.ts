// Demo mode (`--demo`): the demo world, every new sign-in code scanned and confirmed as the demo
// user after about two seconds, friends who answer, and groups that chatter now and then.

import { photoPng } from "../media/png.ts";
import type { Sim } from "../sim.ts";
import { GROUP, PERSON, type Message } from "../state/world.ts";
import {
  DEMO_IMAGES,
  DEMO_UID,
  GROUPS,
  LINES,
  REPLIES,
  demoFixture,
  demoImagePath,
} from "./world.ts";

export interface DemoOptions {
  /** Keep the world of `--fixture` instead of the demo world. */
  keepFixture?: boolean;
  scanAfterMs?: number;
  confirmAfterMs?: number;
  replyAfterMs?: number;
  chatterEveryMs?: number;
}

export function startDemo(sim: Sim, options: DemoOptions = {}): { stop(): void } {
  const timers = new Set<NodeJS.Timeout>();
  const later = (ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timers.delete(t);
      fn();
    }, ms);
    timers.add(t);
  };
  const images = () => {
    for (let i = 0; i < DEMO_IMAGES; i++) {
      sim.uploads.set(demoImagePath(i).replace(/^\//, ""), {
        bytes: photoPng(i),
        contentType: "image/png",
        name: `photo-${i}.png`,
      });
    }
  };
  if (!options.keepFixture) sim.reset(demoFixture());
  images();
  sim.onReset = images;

  const demoUid = () =>
    sim.world.users.has(DEMO_UID) ? DEMO_UID : ([...sim.world.users.keys()][0] ?? "");
  const wireSignin = () => {
    sim.signin.onNewCode = (code) => {
      later(options.scanAfterMs ?? 1000, () => sim.signin.scan(code, demoUid()));
      later(options.confirmAfterMs ?? 2000, () => sim.signin.confirm(code, demoUid()));
    };
  };
  wireSignin();
  const previousReset = sim.onReset;
  sim.onReset = () => {
    previousReset?.();
    wireSignin();
  };

  const say = (fromUid: string, channelId: string, channelType: number, content: string) => {
    const { message } = sim.world.addMessage({
      fromUid,
      channelId,
      channelType,
      payloadText: JSON.stringify({ type: 1, content }),
    });
    sim.hub.deliver(message);
  };

  let replies = 0;
  sim.hub.onStored = (m: Message) => {
    if (m.channelType !== PERSON || m.fromUid !== demoUid()) return;
    const friend = m.channelId;
    if (!sim.world.users.has(friend) || !sim.world.isFriend(friend, m.fromUid)) return;
    const name = sim.world.users.get(friend)?.name ?? friend;
    const reply = REPLIES[replies++ % REPLIES.length] as string;
    later(400, () =>
      sim.hub.command(
        [m.fromUid],
        "typing",
        { channel_id: friend, channel_type: PERSON, from_uid: friend, from_name: name },
        () => ({ id: friend, type: PERSON }),
        friend,
      ),
    );
    later(options.replyAfterMs ?? 1500, () => say(friend, m.fromUid, PERSON, reply));
  };

  let chatter = 0;
  const tick = () => {
    chatter += 1;
    const group = GROUPS[chatter % GROUPS.length];
    const g = group ? sim.world.groups.get(group.no) : undefined;
    if (g && !g.disbanded) {
      const speakers = sim.world.activeMembers(g).filter((mem) => mem.uid !== demoUid());
      const speaker = speakers[chatter % Math.max(1, speakers.length)];
      if (speaker)
        say(speaker.uid, g.group_no, GROUP, LINES[(chatter * 7) % LINES.length] as string);
    }
    later((options.chatterEveryMs ?? 25_000) * (0.6 + ((chatter * 37) % 80) / 100), tick);
  };
  later(options.chatterEveryMs ?? 25_000, tick);

  return {
    stop() {
      for (const t of timers) clearTimeout(t);
      timers.clear();
      sim.hub.onStored = undefined;
    },
  };
}
