// Everything one running simulator holds: the world, the IM hub, sign-in codes, faults, uploads
// and the settings that tests may change. Reset puts a fresh world in place.

import { Faults } from "./faults.ts";
import { Hub, type LinkSettings } from "./im/hub.ts";
import { LiveRooms } from "./rooms/live.ts";
import { LiveGame } from "./rooms/live_game.ts";
import { LiveStreams } from "./media/live_streams.ts";
import { Payment, worldDirectory } from "./payment/payment.ts";
import { Signin, type SigninSettings } from "./signin.ts";
import { loadFixture, type Fixture } from "./state/fixture.ts";
import { World } from "./state/world.ts";

export interface Upload {
  bytes: Buffer;
  contentType: string;
  name: string;
}

export interface SimOptions {
  fixturePath: string | URL;
  link: LinkSettings;
  signin: SigninSettings;
}

export class Sim {
  world: World;
  readonly faults = new Faults();
  readonly hub: Hub;
  signin: Signin;
  readonly uploads = new Map<string, Upload>();
  /** How pinned/sync spells its answer: the service's snake case, or camel case. */
  pinnedSpelling: "snake" | "camel" = "snake";
  readonly live = new LiveStreams();
  payment: Payment;
  liveRooms: LiveRooms;
  readonly liveGame: LiveGame;
  /** Called after every reset (demo mode puts its images back). */
  onReset: (() => void) | undefined;
  /** "http://127.0.0.1:PORT" once listening. */
  origin = "";
  private fixture: Fixture;

  constructor(readonly options: SimOptions) {
    this.fixture = loadFixture(options.fixturePath);
    this.world = new World(this.fixture);
    this.hub = new Hub(this.world, this.faults, { ...options.link });
    this.signin = new Signin({ ...options.signin });
    this.payment = new Payment(
      this.fixture.payment,
      worldDirectory(() => this.world),
    );
    this.liveRooms = this.newLiveRooms();
    this.liveGame = new LiveGame(this);
    this.hub.storedListeners.push((m) => this.liveGame.onStored(m));
  }

  private newLiveRooms(): LiveRooms {
    return new LiveRooms((uid) => this.world.users.get(uid)?.name);
  }

  get base(): string {
    return `${this.origin}/v1/`;
  }

  get wsAddr(): string {
    return `${this.origin.replace(/^http/, "ws")}/im`;
  }

  /** A fresh world from the fixture (or another one), no links, codes, faults or uploads. */
  reset(fixture?: Fixture): void {
    if (fixture) this.fixture = fixture;
    this.hub.closeAll();
    this.hub.received.length = 0;
    this.hub.recvacks.length = 0;
    this.faults.clear();
    const onNewCode = this.signin.onNewCode;
    this.signin.close();
    this.signin = new Signin({ ...this.options.signin });
    this.signin.onNewCode = onNewCode;
    this.uploads.clear();
    this.pinnedSpelling = "snake";
    this.live.reset();
    this.world = new World(this.fixture);
    this.hub.world = this.world;
    this.payment = new Payment(
      this.fixture.payment,
      worldDirectory(() => this.world),
    );
    this.liveGame.stopAll();
    this.liveRooms = this.newLiveRooms();
    Object.assign(this.hub.settings, this.options.link);
    this.onReset?.();
  }

  close(): void {
    this.hub.closeAll();
    this.live.close();
    this.signin.close();
    this.liveGame.stopAll();
  }
}
