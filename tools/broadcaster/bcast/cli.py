"""Command line of the demonstration broadcaster (see tools/broadcaster/README.md)."""

import argparse
import fcntl
import json
import os
import random
import shlex
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

from . import assets, layout, procs, services

SERVERS_TIMEOUT = 15.0  # until Icecast and the RTMP server answer
STREAMS_TIMEOUT = 30.0  # then until every stream flows (normally a few seconds)
AUTO_BASE_RANGE = (20000, 32600)  # below the kernel's ephemeral ports


class StartError(Exception):
    """`clash`: a process ended while starting, most likely because another program took
    one of the ports meanwhile; another block of ports may work."""

    def __init__(self, msg, clash=False):
        super().__init__(msg)
        self.clash = clash


def log(msg):
    sys.stderr.write("broadcaster: %s\n" % msg)


# -- instance files ---------------------------------------------------------------------------
def paths(directory):
    d = os.path.abspath(directory)
    return {"dir": d, "json": os.path.join(d, "broadcaster.json"),
            "env": os.path.join(d, "broadcaster.env"), "state": os.path.join(d, "run", "state.json"),
            "lock": os.path.join(d, "run", "lock"), "logs": os.path.join(d, "logs")}


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def env_text(env):
    lines = ["# Demonstration broadcaster: source this file (sh) or include it (make)."]
    lines += ["export %s=%s" % (k, shlex.quote(str(v))) for k, v in env.items()]
    return "\n".join(lines) + "\n"


class Lock:
    def __init__(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.f = open(path, "w")

    def __enter__(self):
        fcntl.flock(self.f, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        fcntl.flock(self.f, fcntl.LOCK_UN)
        self.f.close()


# -- ports ------------------------------------------------------------------------------------
def port_free(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind((layout.HOST, port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def busy_ports(base):
    return [p for p in layout.ports_for(base).values() if not port_free(p)]


def pick_base(tried):
    lo, hi = AUTO_BASE_RANGE
    blocks = [b for b in range(lo, hi, layout.BLOCK_SIZE) if b not in tried]
    random.shuffle(blocks)
    for b in blocks:
        if not busy_ports(b):
            return b
    raise StartError("no free block of %d loopback ports" % layout.BLOCK_SIZE)


# -- readiness --------------------------------------------------------------------------------
def http_get(url, timeout=2.0, limit=None, headers=None):
    req = urllib.request.Request(url, headers=headers or {})
    with urllib.request.urlopen(req, timeout=timeout) as r:
        return r.status, (r.read(limit) if limit else r.read())


def check_http(url, limit=None):
    def check():
        try:
            status, body = http_get(url, limit=limit)
            return status == 200 and len(body) > 0
        except (OSError, ValueError):
            return False
    return check


def check_tcp(port):
    def check():
        try:
            socket.create_connection((layout.HOST, port), timeout=1).close()
            return True
        except OSError:
            return False
    return check


def check_playlist(path):
    def check():
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return False
        return any(line.strip().endswith(".ts") for line in text.splitlines())
    return check


def wait_all(checks, records, timeout):
    pending = dict(checks)
    deadline = time.monotonic() + timeout
    while pending:
        for name in list(pending):
            if pending[name]():
                del pending[name]
        dead = [r["name"] for r in records if not procs.alive(r)]
        if dead:
            raise StartError("process ended during start: %s" % ", ".join(dead), clash=True)
        if not pending:
            break
        if time.monotonic() > deadline:
            raise StartError("not answering: %s" % ", ".join(sorted(pending)))
        time.sleep(0.1)


# -- up / down / status -----------------------------------------------------------------------
def start_services(inst, pth, state):
    """Starts every process, recording each at once so that a failure can stop them all."""
    d = pth["dir"]
    inst_json = pth["json"]
    www = inst["www"]
    logs = pth["logs"]
    records = state["services"]

    def run(name, cmd, env=None):
        records.append(procs.start(name, cmd, os.path.join(logs, name + ".log"), env=env, cwd=d))
        assets.write_text(pth["state"], json.dumps(state, indent=1))

    ice_conf = os.path.join(d, "run", "icecast.xml")
    assets.write_text(ice_conf, services.icecast_config(inst))
    os.chmod(ice_conf, 0o644)  # Icecast reads it before changing to its own user
    nginx_dir = os.path.join(d, "run", "nginx")
    os.makedirs(nginx_dir, exist_ok=True)
    nginx_conf = os.path.join(nginx_dir, "nginx.conf")
    assets.write_text(nginx_conf, services.nginx_config(inst))

    pyenv = services.python_env()
    run("httpd", services.python_service("httpd", inst_json), pyenv)
    run("proxy", services.python_service("proxy", inst_json), pyenv)
    run("icecast", ["icecast2", "-c", ice_conf])
    run("nginx", ["nginx", "-p", nginx_dir + "/", "-c", nginx_conf, "-e", os.path.join(logs, "nginx.log")])
    run("hls-radio", services.hls_radio_command(inst))
    assets.make_media(inst, os.path.join(logs, "assets.log"))  # while the servers start
    p = inst["ports"]
    wait_all({"icecast": check_http("http://127.0.0.1:%d/status-json.xsl" % p["icecast"]),
              "rtmp": check_tcp(p["rtmp"])}, records, SERVERS_TIMEOUT)
    run("feeder", services.python_service("feeder", inst_json), pyenv)
    run("tv", services.tv_command(inst))

    checks = {
        "http": check_http(inst["env"]["BROADCASTER_RADIOLIST_URL"]),
        "proxy-control": check_http(inst["env"]["BROADCASTER_PROXY_CONTROL_URL"] + "/state"),
        "relay": check_http(inst["env"]["BROADCASTER_RADIO_URL"], limit=1),
        "hls-radio": check_playlist(www + layout.HLS_RADIO_PATH),
        "hls-tv": check_playlist(www + layout.HLS_TV_PATH),
    }
    for m in inst["mounts"]:
        checks["mount " + m["mount"]] = check_http(m["url"], limit=1)
    wait_all(checks, records, STREAMS_TIMEOUT)


def running_records(state):
    return [r for r in (state or {}).get("services", []) if procs.alive(r)]


def cmd_up(args):
    missing = services.missing_parts()
    if missing:
        log("cannot start, missing: %s" % "; ".join(missing))
        return 1
    pth = paths(args.dir)
    os.makedirs(pth["dir"], exist_ok=True)
    for sub in ("run", "logs"):
        os.makedirs(os.path.join(pth["dir"], sub), exist_ok=True)
    with Lock(pth["lock"]):
        state = read_json(pth["state"])
        live = running_records(state)
        if live:
            if len(live) == len(state["services"]):
                if args.base_port is not None and args.base_port != state["base_port"]:
                    log("already running in %s on base port %d" % (pth["dir"], state["base_port"]))
                    return 1
                log("already running in %s (base port %d); reusing it" % (pth["dir"], state["base_port"]))
                print_summary(read_json(pth["json"]))
                return 0
            log("stopping the rest of an incomplete earlier run")
            procs.stop(state["services"])
        elif state:
            procs.stop(state["services"])  # children of services whose leader is gone

        tried = set()
        attempts = 1 if args.base_port is not None else 3
        for attempt in range(attempts):
            if args.base_port is not None:
                base = args.base_port
                busy = busy_ports(base)
                if busy:
                    log("ports in use: %s (is another broadcaster running?)" % ", ".join(map(str, busy)))
                    return 1
            else:
                base = pick_base(tried)
                tried.add(base)
            t_start = time.monotonic()
            inst = layout.build(pth["dir"], base, args.title_interval)
            assets.prepare(inst)
            open(inst["title_log"], "w").close()  # the log tells about this run only
            assets.write_text(pth["json"], json.dumps(inst, indent=1, ensure_ascii=False))
            assets.write_text(pth["env"], env_text(inst["env"]))
            state = {"base_port": base, "started": time.time(), "services": []}
            try:
                start_services(inst, pth, state)
            except (StartError, OSError, subprocess.CalledProcessError, KeyboardInterrupt) as e:
                procs.stop(state["services"])
                if os.path.exists(pth["state"]):
                    os.unlink(pth["state"])
                if isinstance(e, KeyboardInterrupt):
                    raise
                log("start failed: %s" % e)
                show_log_tails(pth)
                if attempt + 1 < attempts and getattr(e, "clash", False):
                    log("trying another block of ports")
                    continue
                return 1
            log("up in %.1f s" % (time.monotonic() - t_start))
            print_summary(inst)
            return 0
    return 1


def show_log_tails(pth):
    for name in sorted(os.listdir(pth["logs"])):
        path = os.path.join(pth["logs"], name)
        try:
            with open(path, "rb") as f:
                f.seek(max(0, os.path.getsize(path) - 600))
                tail = f.read().decode("utf-8", "replace").strip()
        except OSError:
            continue
        if tail and not name.startswith("http-requests"):
            log("--- %s ---\n%s" % (name, tail))


def print_summary(inst):
    if not inst:
        return
    e = inst["env"]
    keys = ["BROADCASTER_SERVER_BASE", "BROADCASTER_SITE", "BROADCASTER_RADIO_URL", "BROADCASTER_TV_URL",
            "BROADCASTER_RADIOLIST_URL", "BROADCASTER_TVLIST_URL", "BROADCASTER_MP3_PROXY_URL",
            "BROADCASTER_AAC_PROXY_URL", "BROADCASTER_OPUS_PROXY_URL", "BROADCASTER_FLAC_PROXY_URL",
            "BROADCASTER_HLS_RADIO_URL", "BROADCASTER_HLS_TV_URL", "BROADCASTER_MP4_URL",
            "BROADCASTER_PROXY_CONTROL_URL", "BROADCASTER_TITLE_LOG"]
    width = max(len(k) for k in keys)
    for k in keys:
        print("%-*s %s" % (width, k, e[k]))
    print("%-*s %s" % (width, "environment file", os.path.join(inst["dir"], "broadcaster.env")))
    sys.stdout.flush()


def cmd_down(args):
    pth = paths(args.dir)
    if not os.path.isdir(pth["dir"]):
        return 0
    with Lock(pth["lock"]):
        state = read_json(pth["state"])
        if not state:
            return 0
        left = procs.stop(state["services"])
        if left:
            log("could not stop process groups: %s" % left)
            return 1
        os.unlink(pth["state"])
    return 0


def cmd_status(args):
    pth = paths(args.dir)
    state = read_json(pth["state"])
    if not state:
        print("not running")
        return 3
    ok = True
    for r in state["services"]:
        up = procs.alive(r)
        ok = ok and up
        print("%-10s pid %-7d %s" % (r["name"], r["pid"], "running" if up else "STOPPED"))
    print_summary(read_json(pth["json"]))
    return 0 if ok else 1


def instance(args):
    inst = read_json(paths(args.dir)["json"])
    if not inst:
        raise SystemExit("broadcaster: no instance in %s" % args.dir)
    return inst


def control_call(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            body = r.read().decode()
    except urllib.error.HTTPError as e:
        sys.stderr.write(e.read().decode() + "\n")
        return 1
    except OSError as e:
        log("control call failed: %s" % e)
        return 1
    print(body)
    return 0


def cmd_fault(args):
    inst = instance(args)
    op, values = args.op, args.values
    need = {"pause": 1, "drop": 0, "refuse": 1, "rate": 1, "clear": 0}
    if op not in need or len(values) != need[op]:
        log("usage: fault --dir DIR <pause N|drop|refuse on|off|rate BYTES_PER_S|clear> [--target icecast|http]")
        return 2
    q = {"op": op, "target": args.target or "all"}
    if values:
        q["value"] = values[0]
    return control_call(inst["env"]["BROADCASTER_PROXY_CONTROL_URL"] + "/fault?" + urllib.parse.urlencode(q))


def cmd_http(args):
    inst = instance(args)
    base = inst["env"]["BROADCASTER_HTTP_CONTROL_URL"]
    v = args.values
    if args.op in ("status", "delay", "rate") and len(v) == 2:
        q = {"path": v[0], args.op: v[1]}
        return control_call(base + "/rule?" + urllib.parse.urlencode(q))
    if args.op == "clear" and len(v) <= 1:
        return control_call(base + "/clear" + ("?" + urllib.parse.urlencode({"path": v[0]}) if v else ""))
    if args.op in ("rules", "requests") and not v:
        return control_call(base + "/" + args.op)
    log("usage: http --dir DIR <status PATH CODE|delay PATH SECONDS|rate PATH BYTES_PER_S|clear [PATH]|rules|requests>")
    return 2


def cmd_pubkey(args):
    d = paths(args.dir)["dir"]
    os.makedirs(d, exist_ok=True)
    raw = assets.ensure_keys(d)
    if args.pem:
        with open(os.path.join(d, "keys", "component-public.pem"), encoding="ascii") as f:
            sys.stdout.write(f.read())
    else:
        print(raw)
    return 0


def main(argv=None):
    ap = argparse.ArgumentParser(prog="broadcaster", description="Local demonstration broadcaster")
    sub = ap.add_subparsers(dest="command", required=True)
    up = sub.add_parser("up", help="start every server")
    up.add_argument("--dir", required=True)
    up.add_argument("--base-port", type=int)
    up.add_argument("--title-interval", type=float, default=layout.DEFAULT_TITLE_INTERVAL)
    for name, helptext in (("down", "stop what up started"), ("status", "show the processes"),
                           ("pubkey", "print the component signing key (base64 of 32 raw bytes)")):
        p = sub.add_parser(name, help=helptext)
        p.add_argument("--dir", required=True)
        if name == "pubkey":
            p.add_argument("--pem", action="store_true", help="print it as PEM instead")
    f = sub.add_parser("fault", help="steer the fault proxy")
    f.add_argument("--dir", required=True)
    f.add_argument("--target", choices=["icecast", "http", "all"])
    f.add_argument("op")
    f.add_argument("values", nargs="*")
    h = sub.add_parser("http", help="steer the web server's answers")
    h.add_argument("--dir", required=True)
    h.add_argument("op")
    h.add_argument("values", nargs="*")
    args = ap.parse_args(argv)
    if args.command == "up" and args.base_port is not None and not 1024 <= args.base_port <= 65535 - 99:
        ap.error("--base-port must leave room for 100 ports")
    if args.command == "up" and not 1 <= args.title_interval <= 86400:
        ap.error("--title-interval must be between 1 and 86400 seconds")
    handlers = {"up": cmd_up, "down": cmd_down, "status": cmd_status, "fault": cmd_fault,
                "http": cmd_http, "pubkey": cmd_pubkey}
    try:
        return handlers[args.command](args)
    except KeyboardInterrupt:
        return 130
