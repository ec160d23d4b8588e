// A loopback server whose answers wait until the test releases them, so a
// test can hold an item in its loading phase for as long as it needs.
import { createServer, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface HeldServer {
  url: string;
  requests(): number;
  release(body: Uint8Array, type: string): void;
  stop(): Promise<void>;
}

export async function startHeldServer(): Promise<HeldServer> {
  const waiting: ServerResponse[] = [];
  let count = 0;
  const server = createServer((_req, res) => {
    count += 1;
    waiting.push(res);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`,
    requests: () => count,
    release(body, type) {
      for (const res of waiting.splice(0)) {
        res.writeHead(200, { "Content-Type": type, "Access-Control-Allow-Origin": "*", "Content-Length": body.length });
        res.end(body);
      }
    },
    stop: () => new Promise<void>((done) => {
      for (const res of waiting.splice(0)) res.destroy();
      server.closeAllConnections();
      server.close(() => done());
    }),
  };
}
