// A WebSocket client driven by a list of steps; prints every frame it receives, one per line:
// "text <data>", "binary <data>", "close <code>". Steps: {send}, {binary}, {large: n} (a text of
// n "x"), {recv: n}, {touch: path}, {waitFile: path}.
import fs from 'node:fs';
import WebSocket from 'ws';

const [url, stepsJson] = process.argv.slice(2);
const steps = JSON.parse(stepsJson);
const inbox = [];
let wake = null;
const push = (line) => {
  inbox.push(line);
  if (wake) {
    const w = wake;
    wake = null;
    w();
  }
};
const next = async () => {
  while (inbox.length === 0) await new Promise((resolve) => (wake = resolve));
  return inbox.shift();
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const ws = new WebSocket(url);
ws.on('message', (data, isBinary) => push(`${isBinary ? 'binary' : 'text'} ${data.toString()}`));
ws.on('close', (code) => push(`close ${code}`));
ws.on('error', (error) => push(`error ${error.message}`));
await new Promise((resolve, reject) => {
  ws.once('open', resolve);
  ws.once('error', reject);
});
console.log('open');
for (const step of steps) {
  if (step.send !== undefined) ws.send(step.send);
  else if (step.binary !== undefined) ws.send(Buffer.from(step.binary));
  else if (step.large) ws.send('x'.repeat(step.large));
  else if (step.recv) for (let i = 0; i < step.recv; i++) console.log(await next());
  else if (step.touch) fs.writeFileSync(step.touch, '');
  else if (step.waitFile) while (!fs.existsSync(step.waitFile)) await sleep(5);
}
// Exit only once everything printed has reached the pipe.
await new Promise((resolve) => process.stdout.write('', resolve));
process.exit(0);
