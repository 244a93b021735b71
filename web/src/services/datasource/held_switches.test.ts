import { describe, expect, it } from "vitest";
import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import { HeldSwitches, type ChannelSwitch } from "./held_switches";

const group = new Channel("g1", 2);
const mute = (on: boolean): ChannelSwitch => ({
  field: "mute",
  value: on ? 1 : 0,
  apply: (info: ChannelInfo) => (info.mute = on),
  valueOf: (info: ChannelInfo) => mute(info.mute),
});
/**
 * What an answer of the service that says "not muted" (or what `says`) shows once the held
 * switches are on it.
 */
function shown(switches: HeldSwitches, at: number, says = false): boolean {
  const info = new ChannelInfo();
  info.channel = group;
  info.mute = says;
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
      shown(switches, after.at, true),
    ]).toEqual([true, true, true]);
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

  it("a word of the service taken after the switch was answered is what the answers made before it get", () => {
    const switches = new HeldSwitches();
    const before = switches.ask();
    const end = switches.hold(group, mute(true));
    end(true);
    // unmuted on another device since: the answer asked for after says so
    const after = switches.ask();
    expect(shown(switches, after.at, false)).toBe(false);
    after.done();
    // the answer made before the switch comes last: neither the switch nor its own old word
    expect(shown(switches, before.at, false)).toBe(false);
    expect(shown(switches, before.at, true)).toBe(false);
    // a later word again replaces it
    const again = switches.ask();
    expect(shown(switches, again.at, true)).toBe(true);
    expect(shown(switches, before.at, false)).toBe(true);
    again.done();
    before.done();
    expect(switches.unseen(group, before.at)).toEqual([]);
  });

  it("the word is read from the answer as it came, before a switch still out is put on it", () => {
    const switches = new HeldSwitches();
    const before = switches.ask();
    switches.hold(group, mute(true));
    const second = switches.hold(group, mute(false));
    second(true);
    // the service took the later switch: its answer asked for since says "not muted"
    const after = switches.ask();
    shown(switches, after.at, false);
    after.done();
    // the answer made before both comes last: it ends as the service's word on the later one
    expect(shown(switches, before.at, true)).toBe(false);
  });

  it("a switch answered with no answer out is let go", () => {
    const switches = new HeldSwitches();
    const end = switches.hold(group, mute(true));
    end(true);
    expect(switches.unseen(group, 0)).toEqual([]);
  });
});
