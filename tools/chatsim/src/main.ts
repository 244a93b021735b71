// chatsim [--port N] [--demo] [--fixture FILE] [--server-version none|3|4] [--node-id N]
//         [--poll-hold-ms N] [--code-ttl-ms N]
// Starts the simulated chat service on 127.0.0.1 and prints its REST base as the first line.

import { resolve } from "node:path";
import { startDemo } from "./demo/demo.ts";
import { startServer } from "./http/server.ts";
import { Router } from "./http/router.ts";
import { log } from "./log.ts";
import { registerControlRoutes } from "./control/control_routes.ts";
import { registerRestRoutes } from "./rest/routes.ts";
import { Sim } from "./sim.ts";
import { DEFAULT_FIXTURE } from "./state/fixture.ts";
import type { User } from "./state/world.ts";

interface Args {
  port: number;
  demo: boolean;
  fixture: string | URL;
  serverVersion: number | undefined;
  nodeId: bigint;
  pollHoldMs: number;
  codeTtlMs: number;
}

function parseArgs(argv: string[]): Args | string {
  const args: Args = {
    port: 0,
    demo: false,
    fixture: DEFAULT_FIXTURE,
    serverVersion: 4,
    nodeId: 1n,
    pollHoldMs: 25_000,
    codeTtlMs: 120_000,
  };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i] as string;
    const value = () => {
      const v = argv[++i];
      if (v === undefined) throw new Error(`${flag} needs a value`);
      return v;
    };
    const number = () => {
      const v = Number(value());
      if (!Number.isInteger(v) || v < 0) throw new Error(`${flag} needs a whole number`);
      return v;
    };
    try {
      switch (flag) {
        case "--port":
          args.port = number();
          break;
        case "--demo":
          args.demo = true;
          break;
        case "--fixture":
          args.fixture = resolve(value());
          break;
        case "--server-version": {
          const v = value();
          args.serverVersion = v === "none" ? undefined : Number(v);
          if (args.serverVersion !== undefined && !Number.isInteger(args.serverVersion)) {
            throw new Error("--server-version is none or a number");
          }
          break;
        }
        case "--node-id":
          args.nodeId = BigInt(value());
          break;
        case "--poll-hold-ms":
          args.pollHoldMs = number();
          break;
        case "--code-ttl-ms":
          args.codeTtlMs = number();
          break;
        case "-h":
        case "--help":
          return "usage";
        default:
          throw new Error(`unknown argument ${flag}`);
      }
    } catch (error) {
      return (error as Error).message;
    }
  }
  return args;
}

async function main(): Promise<void> {
  const args = parseArgs(process.argv.slice(2));
  if (typeof args === "string") {
    process.stderr.write(
      (args === "usage" ? "" : `chatsim: ${args}\n`) +
        "usage: chatsim [--port N] [--demo] [--fixture FILE] [--server-version none|3|4] [--node-id N]" +
        " [--poll-hold-ms N] [--code-ttl-ms N]\n",
    );
    process.exit(args === "usage" ? 0 : 2);
  }
  let sim: Sim;
  try {
    sim = new Sim({
      fixturePath: args.fixture,
      link: { serverVersion: args.serverVersion, nodeId: args.nodeId },
      signin: { pollHoldMs: args.pollHoldMs, codeTtlMs: args.codeTtlMs },
    });
  } catch (error) {
    process.stderr.write(`chatsim: cannot load the fixture: ${(error as Error).message}\n`);
    process.exit(2);
  }
  const rest = new Router<User>();
  registerRestRoutes(rest, sim);
  const control = new Router<User>();
  registerControlRoutes(control, sim);
  const server = await startServer(sim, { rest, control }, args.port);
  const demo = args.demo
    ? startDemo(sim, { keepFixture: args.fixture !== DEFAULT_FIXTURE })
    : undefined;
  process.stdout.write(`chatsim listening on ${sim.base}\n`);

  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    demo?.stop();
    sim.close();
    server.closeAllConnections();
    server.close(() => process.exit(0));
    setTimeout(() => process.exit(0), 1000).unref();
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  process.on("uncaughtException", (error) =>
    log.warn("uncaught error", { error: error.stack ?? String(error) }),
  );
  process.on("unhandledRejection", (error) =>
    log.warn("unhandled rejection", { error: String(error) }),
  );
}

void main();
