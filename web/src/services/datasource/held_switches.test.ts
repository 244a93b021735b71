import { describe, expect, it } from "vitest";
import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import { HeldSwitches } from "./held_switches";

const group = new Channel("g1", 2);
const mute = (on: boolean) => ({
  field: "mute",
  value: on ? 1 : 0,
  apply: (info: ChannelInfo) => (info.mute = on),
});
/** What an answer of the service that says "not muted" shows once the held switches are on it. */
function shown(switches: HeldSwitches, at: number): boolean {
  const info = new ChannelInfo();
  info.channel = group;
  switches.applyUnseen(info, at);
  return info.mute;
}

describe("switches held against answers made before them", () => {
  it("an answer asked before the switch was answered gets it; one asked after, the service's word", () => {
    const switches = new HeldSwitches();
    const before = switches.ask();
    const end = switches.hold(group, mute(true));
    const during = switches.ask();
    end(true);
    const after = switches.ask();
    expect([
      shown(switches, before.at),
      shown(switches, during.at),
      shown(switches, after.at),
    ]).toEqual([true, true, false]);
    // the answers asked before stay covered until they are in, however they end
    after.done();
    during.done();
    expect(shown(switches, before.at)).toBe(true);
    before.done();
    expect(switches.unseen(group, before.at)).toEqual([]);
  });

  it("the last of two switches wins; a refused one is let go at once; other channels get none", () => {
    const switches = new HeldSwitches();
    const asked = switches.ask();
    const first = switches.hold(group, mute(true));
    const second = switches.hold(group, mute(false));
    expect(shown(switches, asked.at)).toBe(false);
    second(false);
    expect(shown(switches, asked.at)).toBe(true);
    first(false);
    expect(shown(switches, asked.at)).toBe(false);
    expect(switches.unseen(new Channel("g2", 2), asked.at)).toEqual([]);
  });

  it("a switch answered with no answer out is let go", () => {
    const switches = new HeldSwitches();
    const end = switches.hold(group, mute(true));
    end(true);
    expect(switches.unseen(group, 0)).toEqual([]);
  });
});
