"""Fault proxy in front of Icecast and the web server, and the relay that serves the built-in
radio stream at "/" of a port of its own.

Two targets, "icecast" and "http", each with its own listeners and fault state:
  pause N      hold all traffic of the target for N seconds (connections stay open)
  drop         cut every open connection of the target
  refuse on    stop listening, so new connections are refused; "refuse off" listens again
  rate B       limit every connection to B bytes per second in each direction (0: no limit)
  clear        end all of the above
The relay belongs to the icecast target: it rewrites the request path to the relayed mount.

Control (HTTP on the control port):
  GET /fault?op=pause&value=5[&target=icecast|http|all]     GET /state

    python3 -m bcast.proxy INSTANCE_JSON
"""

import asyncio
import json
import sys
import time
import urllib.parse

HOST = "127.0.0.1"
HEAD_LIMIT = 16384


class Target:
    def __init__(self, name, upstream_port):
        self.name = name
        self.upstream_port = upstream_port
        self.listeners = []  # (port, rewrite_path or None)
        self.servers = []
        self.paused_until = 0.0
        self.refuse = False
        self.rate = 0
        self.conns = set()
        self.accepted = 0
        self.dropped = 0

    def state(self):
        return {"paused_for": round(max(0.0, self.paused_until - time.monotonic()), 3),
                "refuse": self.refuse, "rate": self.rate,
                "connections": len(self.conns), "accepted": self.accepted, "dropped": self.dropped,
                "ports": [p for p, _ in self.listeners]}

    async def listen(self):
        for port, rewrite in self.listeners:
            handler = (lambda r, w, rw=rewrite: self.handle(r, w, rw))
            self.servers.append(await asyncio.start_server(handler, HOST, port, reuse_address=True))

    def unlisten(self):
        for s in self.servers:
            s.close()
        self.servers = []

    async def wait_unpaused(self):
        while True:
            left = self.paused_until - time.monotonic()
            if left <= 0:
                return
            await asyncio.sleep(min(left, 0.05))

    async def handle(self, client_r, client_w, rewrite):
        self.accepted += 1
        conn = Connection(self, client_r, client_w)
        self.conns.add(conn)
        try:
            await conn.run(rewrite)
        finally:
            self.conns.discard(conn)

    def drop(self):
        conns = list(self.conns)
        for c in conns:
            c.abort()
        self.dropped += len(conns)


class Connection:
    def __init__(self, target, client_r, client_w):
        self.target = target
        self.client_r, self.client_w = client_r, client_w
        self.up_w = None
        self.tasks = []

    def abort(self):
        for w in (self.client_w, self.up_w):
            if w is not None:
                w.transport.abort()
        for t in self.tasks:
            t.cancel()

    async def run(self, rewrite):
        first = b""
        try:
            if rewrite:
                first = await asyncio.wait_for(self.client_r.readuntil(b"\r\n\r\n"), 15)
                first = rewrite_request(first, rewrite)
            up_r, self.up_w = await asyncio.open_connection(HOST, self.target.upstream_port)
        except (OSError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                asyncio.TimeoutError, ValueError):
            self.client_w.transport.abort()
            return
        self.tasks = [asyncio.ensure_future(self.pump(first, self.client_r, self.up_w)),
                      asyncio.ensure_future(self.pump(b"", up_r, self.client_w))]
        await asyncio.gather(*self.tasks, return_exceptions=True)
        for w in (self.client_w, self.up_w):
            w.close()

    async def pump(self, first, reader, writer):
        """Copy one direction; at its end pass the end on (half close), so that a response
        that is still buffered reaches the other side in full."""
        next_time = time.monotonic()
        data = first
        try:
            while True:
                if not data:
                    rate = self.target.rate
                    data = await reader.read(16384 if rate <= 0 else max(256, min(16384, rate // 10)))
                    if not data:
                        break
                await self.target.wait_unpaused()
                rate = self.target.rate
                if rate > 0:
                    now = time.monotonic()
                    next_time = max(next_time, now)
                    if next_time > now:
                        await asyncio.sleep(next_time - now)
                    next_time += len(data) / rate
                    await self.target.wait_unpaused()
                writer.write(data)
                await writer.drain()
                data = b""
            if writer.can_write_eof():
                writer.write_eof()
        except OSError:
            self.abort()  # a reset on one side ends the other side too


def rewrite_request(head, path):
    line, sep, rest = head.partition(b"\r\n")
    parts = line.split(b" ")
    if len(parts) != 3:
        raise ValueError("bad request line")
    parts[1] = path.encode()
    return b" ".join(parts) + sep + rest


class Proxy:
    def __init__(self, inst):
        p = inst["ports"]
        ice = Target("icecast", p["icecast"])
        ice.listeners = [(p["icecast_proxy"], None), (p["radio"], inst["relay_mount"])]
        http = Target("http", p["http"])
        http.listeners = [(p["http_proxy"], None)]
        self.targets = {"icecast": ice, "http": http}
        self.control_port = p["control"]

    def apply(self, op, value, target):
        names = list(self.targets) if target in ("", "all", None) else [target]
        if any(n not in self.targets for n in names):
            raise ValueError("unknown target %r" % target)
        for t in (self.targets[n] for n in names):
            if op == "pause":
                t.paused_until = time.monotonic() + float(value)
            elif op == "drop":
                t.drop()
            elif op == "refuse":
                on = value in ("on", "1", "true")
                if on and not t.refuse:
                    t.unlisten()
                elif not on and t.refuse:
                    asyncio.ensure_future(t.listen())
                t.refuse = on
            elif op == "rate":
                t.rate = max(0, int(float(value)))
            elif op == "clear":
                t.paused_until = 0.0
                t.rate = 0
                if t.refuse:
                    t.refuse = False
                    asyncio.ensure_future(t.listen())
            else:
                raise ValueError("unknown fault %r" % op)

    def state(self):
        return {n: t.state() for n, t in self.targets.items()}

    async def control(self, reader, writer):
        try:
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
            target = head.split(b"\r\n", 1)[0].split(b" ")[1].decode()
            url = urllib.parse.urlsplit(target)
            q = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
            status = 200
            if url.path == "/fault":
                try:
                    self.apply(q.get("op", ""), q.get("value", "0"), q.get("target", "all"))
                    # let a re-listen finish before answering, so the caller can connect at once
                    await asyncio.sleep(0.05)
                except (ValueError, OSError) as e:
                    status, body = 400, json.dumps({"error": str(e)})
            elif url.path != "/state":
                status = 404
            if status != 400:
                body = json.dumps(self.state()) if status == 200 else "{}"
            data = body.encode()
            writer.write(b"HTTP/1.1 %d X\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                         b"Connection: close\r\n\r\n" % (status, len(data)) + data)
            await writer.drain()
        except (OSError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                asyncio.TimeoutError, IndexError, UnicodeDecodeError):
            pass
        finally:
            writer.close()

    async def main(self):
        for t in self.targets.values():
            await t.listen()
        server = await asyncio.start_server(self.control, HOST, self.control_port, reuse_address=True)
        async with server:
            await server.serve_forever()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        inst = json.load(f)
    asyncio.run(Proxy(inst).main())


if __name__ == "__main__":
    main()
