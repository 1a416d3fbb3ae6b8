#!/usr/bin/env python3
"""Integration test of the demonstration broadcaster (tools/broadcaster).

Brings a real instance up in a temporary folder on free loopback ports and checks what the
player will rely on: every stream decodes, titles change in the ICY metadata and as chained
Ogg streams, each song's tone matches its title, the lists, pictures, playlists and component
archives are right, the web server and the fault proxy obey their controls, a second
instance can run beside the first, and `down` leaves no process behind.

Run:  python3 tests/integration/broadcaster/test_broadcaster.py     (exit status 0 = pass)
"""

import base64
import hashlib
import json
import os
import re
import shlex
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.error
import urllib.request
import zipfile
from array import array
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BROADCASTER = os.path.join(ROOT, "tools", "broadcaster", "broadcaster")
TITLE_INTERVAL = 4
RATE = 44100


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = []
        self.lock = threading.Lock()

    def check(self, name, condition, detail=""):
        with self.lock:
            if condition:
                self.passed += 1
                print("ok    %s" % name)
            else:
                self.failed.append(name)
                print("FAIL  %s %s" % (name, detail))
        sys.stdout.flush()
        return condition

    def run(self, name, fn, *args):
        """Runs a group of checks; an exception inside counts as one failure."""
        try:
            fn(*args)
        except Exception:
            self.check(name, False, "\n" + traceback.format_exc())


R = Results()


# -- helpers ------------------------------------------------------------------------------------
def cli(*args, timeout=60):
    return subprocess.run([sys.executable, BROADCASTER] + list(args), capture_output=True,
                          text=True, timeout=timeout)


def read_env(path):
    env = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("export "):
                key, _, value = line[7:].rstrip("\n").partition("=")
                env[key] = shlex.split(value)[0] if value else ""
    return env


def fetch(url, headers=None, timeout=10):
    req = urllib.request.Request(url, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, dict(r.headers), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read()


def probe(url):
    """Codec names and decoded frame counts of the first 100 packets of a stream (counted in
    packets: a chained Ogg stream starts its timestamps anew at each song)."""
    out = subprocess.run(["ffprobe", "-v", "error", "-read_intervals", "%+#100", "-count_frames",
                          "-show_entries", "stream=codec_name,nb_read_frames:format_tags",
                          "-of", "json", url], capture_output=True, text=True, timeout=30)
    data = json.loads(out.stdout or "{}")
    streams = [(s.get("codec_name"), int(s.get("nb_read_frames") or 0)) for s in data.get("streams", [])]
    return streams, data.get("format", {}).get("tags", {})


def decode(data, fmt=None):
    """Decodes encoded audio bytes to interleaved 16-bit stereo PCM at 44.1 kHz."""
    cmd = ["ffmpeg", "-v", "error", "-nostdin"] + (["-f", fmt] if fmt else []) + [
        "-i", "pipe:0", "-f", "s16le", "-ac", "2", "-ar", str(RATE), "pipe:1"]
    out = subprocess.run(cmd, input=data, capture_output=True, timeout=30).stdout
    pcm = array("h")
    pcm.frombytes(out[:len(out) // 4 * 4])
    return pcm


def tone(pcm, start_s, length_s):
    """(frequency of the left channel from its zero crossings, left/right level ratio)."""
    a, b = int(start_s * RATE), int((start_s + length_s) * RATE)
    left, right = pcm[2 * a:2 * b:2], pcm[2 * a + 1:2 * b:2]
    if len(left) < RATE // 4:
        return None, None
    crossings = sum(1 for i in range(1, len(left)) if (left[i - 1] < 0) != (left[i] < 0))
    rms = lambda xs: (sum(x * x for x in xs) / len(xs)) ** 0.5
    return crossings / 2 / (len(left) / RATE), rms(left) / max(rms(right), 1)


def read_stream(url, seconds, headers=""):
    """Raw bytes of an HTTP stream for `seconds`, with the response head split off."""
    host, port, path = re.match(r"http://([^:/]+):(\d+)(/.*)", url).groups()
    s = socket.create_connection((host, int(port)), timeout=5)
    s.sendall(("GET %s HTTP/1.0\r\nHost: %s\r\nUser-Agent: broadcaster-test\r\n%s\r\n"
               % (path, host, headers)).encode())
    data = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.settimeout(max(0.05, end - time.monotonic()))
        try:
            part = s.recv(65536)
        except socket.timeout:
            break
        if not part:
            break
        data += part
    s.close()
    head, _, body = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


def icy_segments(url, seconds):
    """Reads an ICY stream; returns [(title, audio bytes that followed that title)]."""
    head, body = read_stream(url, seconds, "Icy-MetaData: 1\r\n")
    metaint = int(re.search(r"icy-metaint:\s*(\d+)", head, re.I).group(1))
    segments = [(None, bytearray())]
    i = 0
    while i + metaint < len(body):
        segments[-1][1].extend(body[i:i + metaint])
        i += metaint
        n = body[i] * 16
        meta = body[i + 1:i + 1 + n]
        i += 1 + n
        m = re.search(rb"StreamTitle='(.*?)';", meta)
        if m and m.group(1).decode("utf-8") != segments[-1][0]:
            segments.append((m.group(1).decode("utf-8"), bytearray()))
    return [(t, bytes(a)) for t, a in segments]


def ogg_chains(data):
    """Splits an Ogg byte stream at each beginning-of-stream page (the chain boundaries)."""
    chains, i = [], data.find(b"OggS")
    while 0 <= i and i + 27 <= len(data):
        nseg = data[i + 26]
        size = 27 + nseg + sum(data[i + 27:i + 27 + nseg])
        if data[i + 5] & 0x02:
            chains.append(bytearray())
        if chains:
            chains[-1].extend(data[i:i + size])
        i += size
    return [bytes(c) for c in chains]


def titles_logged(env):
    with open(env["BROADCASTER_TITLE_LOG"], encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def connected_stream(url):
    """An open streaming connection whose arrivals a thread records: (socket, [(time, n)])."""
    host, port, path = re.match(r"http://([^:/]+):(\d+)(/.*)", url).groups()
    s = socket.create_connection((host, int(port)), timeout=10)
    s.sendall(("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n" % (path, host)).encode())
    arrivals = []

    def reader():
        try:
            while True:
                part = s.recv(65536)
                arrivals.append((time.monotonic(), len(part)))
                if not part:
                    return
        except OSError:
            arrivals.append((time.monotonic(), 0))
    threading.Thread(target=reader, daemon=True).start()
    return s, arrivals


def fault(d, *args):
    r = cli("fault", "--dir", d, *args)
    if r.returncode != 0:
        raise RuntimeError("fault %s failed: %s" % (args, r.stderr))
    return json.loads(r.stdout)


def connect_refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return False
    except ConnectionRefusedError:
        return True


# -- checks ---------------------------------------------------------------------------------------
def check_layout(env, inst):
    base = int(env["BROADCASTER_BASE_PORT"])
    required = ["BROADCASTER_SERVER_BASE", "BROADCASTER_RADIO_URL", "BROADCASTER_TV_URL",
                "BROADCASTER_SITE", "BROADCASTER_COMPONENT_PUBKEY", "BROADCASTER_TITLE_LOG",
                "BROADCASTER_ICECAST_ADMIN_USER", "BROADCASTER_ICECAST_ADMIN_PASSWORD"]
    required += ["BROADCASTER_%s_%s" % (k, v) for k in ("MP3", "AAC", "OPUS", "FLAC")
                 for v in ("URL", "PROXY_URL")]
    R.check("env has every required variable", all(env.get(k) for k in required),
            [k for k in required if not env.get(k)])
    R.check("port layout: HTTP=P, radio=P+56, RTMP=P+35",
            env["BROADCASTER_SERVER_BASE"] == "http://127.0.0.1:%d" % base
            and env["BROADCASTER_RADIO_URL"] == "http://127.0.0.1:%d/" % (base + 56)
            and env["BROADCASTER_TV_URL"] == "rtmp://127.0.0.1:%d/9052/9052" % (base + 35),
            env)
    R.check("json and env agree", inst["env"]["BROADCASTER_RADIO_URL"] == env["BROADCASTER_RADIO_URL"]
            and str(inst["base_port"]) == env["BROADCASTER_BASE_PORT"])


def check_streams_decode(env, inst):
    cases = {  # url: expected (codec, ...) in any order
        env["BROADCASTER_RADIO_URL"]: {"mp3"},
        env["BROADCASTER_HLS_RADIO_URL"]: {"aac"},
        env["BROADCASTER_HLS_RADIO_PROXY_URL"]: {"aac"},
        env["BROADCASTER_TV_URL"]: {"h264", "aac"},
        env["BROADCASTER_HLS_TV_URL"]: {"h264", "aac"},
        env["BROADCASTER_MP4_URL"]: {"h264", "aac"},
        env["BROADCASTER_JPEG_URL"]: {"mjpeg"},
        env["BROADCASTER_ONAIR_URL"]: {"mjpeg"},
    }
    for m in inst["mounts"]:
        cases[m["url"]] = cases[m["proxy_url"]] = {m["codec"]}
    with ThreadPoolExecutor(6) as pool:
        results = dict(zip(cases, pool.map(probe, cases)))
    for url, expected in cases.items():
        streams, _ = results[url]
        R.check("decodes: %s" % url, {c for c, _ in streams} == expected and all(n > 0 for _, n in streams),
                streams)
    for m in inst["mounts"]:
        tags = results[m["proxy_url"]][1]
        R.check("icy headers of %s" % m["mount"],
                tags.get("icy-name") == m["station"] and tags.get("icy-genre") == m["genre"]
                and tags.get("icy-description") == m["description"], tags)


def check_icy_titles(env, inst):
    """Titles change in the ICY metadata of the MP3 mount (through the proxy), each title
    matches the title log, and the audio that follows a title is that song's tone."""
    songs = {"%s - %s" % (s["artist"], s["title"]): s for s in inst["songs"]}
    segments = icy_segments(env["BROADCASTER_MP3_PROXY_URL"], 2 * TITLE_INTERVAL + 2.5)
    titled = [(t, a) for t, a in segments if t]
    R.check("MP3 title changes in ICY metadata", len(titled) >= 2, [t for t, _ in segments])
    logged = {e["stream_title"] for e in titles_logged(env) if e["mount"] == "/tolvaro.mp3"}
    R.check("ICY titles are the logged ones", all(t in logged for t, _ in titled),
            ([t for t, _ in titled], logged))
    # a segment after a change starts at a song boundary; judge its first 1.5 s, in every
    # segment that is long enough (the read may end just after a change)
    whole = [(t, a) for t, a in titled[1:] if len(a) >= 1.8 * 16000]
    R.check("a whole song segment was read", whole, [len(a) for _, a in titled])
    for title, audio in whole:
        pcm = decode(audio, "mp3")
        freq, ratio = tone(pcm, 0.2, 1.5)
        want = songs[title]["freq"]
        R.check("tone after title %r is %d Hz" % (title, want),
                freq is not None and abs(freq - want) < 10 and 1.6 < ratio < 2.5, (freq, ratio))


def check_ogg_chains(env, inst):
    """The Ogg mounts start a new chained stream per song, whose comments name the song and
    whose audio is that song's tone."""
    def one(m):
        _, body = read_stream(m["proxy_url"], 2 * TITLE_INTERVAL + 1.5)
        return m, ogg_chains(body)
    chained = [m for m in inst["mounts"] if m["chained"]]
    with ThreadPoolExecutor(len(chained)) as pool:
        results = list(pool.map(one, chained))
    by_title = {s["title"]: s for s in inst["songs"]}
    for m, chains in results:
        R.check("%s has chained streams (a whole one among them)" % m["mount"], len(chains) >= 3, len(chains))
        for chain in chains[1:-1]:  # whole songs only
            title = re.search(rb"TITLE=([^\x00-\x1f]*?)(?:OggS|$)", chain)
            title = title.group(1).decode("utf-8") if title else None
            freq, _ = tone(decode(chain), 0.2, 1.5)
            want = by_title.get(title, {}).get("freq")
            R.check("%s chain %r carries its tone" % (m["mount"], title),
                    want is not None and freq is not None and abs(freq - want) < 10, (title, freq))


def check_lists_and_files(env, inst):
    status, _, radio = fetch(env["BROADCASTER_RADIOLIST_URL"])
    _, _, tv = fetch(env["BROADCASTER_TVLIST_URL"])
    record = re.compile(r'^"([^"]*)","([^"]*)","([^"]*)","([^"]*)","([^"]*)","([^"]*)"$')
    for name, data in (("radio", radio), ("tv", tv)):
        text = data.decode("utf-8")
        lines = text.split("\r\n")
        R.check("%s list: CR LF records of six quoted fields" % name,
                status == 200 and lines[-1] == "" and "\n" not in text.replace("\r\n", "")
                and all(record.match(line) for line in lines[:-1]), text[:300])
    radio_rows = [record.match(line).groups() for line in radio.decode().split("\r\n")[:-1]]
    tv_rows = [record.match(line).groups() for line in tv.decode().split("\r\n")[:-1]]
    R.check("radio list starts with the built-in station",
            radio_rows[0][0] == "TOLVARO RADIO" and radio_rows[0][3] == env["BROADCASTER_RADIO_URL"]
            and radio_rows[0][1] == env["BROADCASTER_SITE"]
            and radio_rows[0][2] == env["BROADCASTER_ONAIR_URL"], radio_rows[0])
    R.check("tv list starts with the built-in station",
            tv_rows[0][0] == "TOLVARO RADIO TV" and tv_rows[0][3] == env["BROADCASTER_TV_URL"], tv_rows[0])
    proxies = (env["BROADCASTER_ICECAST_PROXY_URL"], env["BROADCASTER_HTTP_PROXY_URL"])
    others = [r for r in radio_rows[1:] if r[3] != env["BROADCASTER_DEAD_URL"]]
    R.check("radio stations go through the fault proxy",
            len(others) >= 7 and all(r[3].startswith(proxies) for r in others), others)
    dead_port = int(env["BROADCASTER_DEAD_URL"].rsplit(":", 1)[1].strip("/"))
    R.check("the dead station's address refuses", connect_refused(dead_port))
    streams = {r[3] for r in radio_rows}
    R.check("playlist stations are listed", env["BROADCASTER_PLS_URL"] in streams
            and env["BROADCASTER_M3U_URL"] in streams)
    pictures = [r[2] for r in radio_rows]
    with ThreadPoolExecutor(4) as pool:
        kinds = list(pool.map(lambda u: probe(u)[0], pictures))
    R.check("every radio station picture is a JPEG", all(k == [("mjpeg", 1)] for k in kinds),
            list(zip(pictures, kinds)))
    _, _, pls = fetch(env["BROADCASTER_PLS_URL"])
    _, _, m3u = fetch(env["BROADCASTER_M3U_URL"])
    R.check("playlists point at the proxied mounts",
            "File1=%s\r\n" % env["BROADCASTER_AAC_PROXY_URL"] in pls.decode()
            and env["BROADCASTER_MP3_PROXY_URL"] + "\n" in m3u.decode(), (pls, m3u))
    status, headers, page = fetch(env["BROADCASTER_SITE"])
    R.check("site root is a page", status == 200 and headers.get("Content-Type", "").startswith("text/html")
            and b"TOLVARO RADIO" in page)


def openssl_verify(pem, data_path, sig_path):
    return subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", pem, "-rawin",
                           "-in", data_path, "-sigfile", sig_path], capture_output=True).returncode == 0


def check_components(env, inst, tmp):
    # the public key from the environment (32 raw bytes) as a PEM that openssl can use
    raw = base64.b64decode(env["BROADCASTER_COMPONENT_PUBKEY"])
    spki = bytes.fromhex("302a300506032b6570032100") + raw
    pem = os.path.join(tmp, "pub.pem")
    with open(pem, "w") as f:
        f.write("-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n" % base64.b64encode(spki).decode())
    R.check("public key is 32 bytes", len(raw) == 32)
    got = {}
    for kind, path in inst["components"].items():
        for suffix in ("", ".sig"):
            status, _, data = fetch(env["BROADCASTER_SERVER_BASE"] + path + suffix)
            local = os.path.join(tmp, kind + suffix)
            with open(local, "wb") as f:
                f.write(data)
            R.check("served: %s%s" % (path, suffix), status == 200 and data)
        got[kind] = os.path.join(tmp, kind)
    for kind in inst["components"]:
        ok = openssl_verify(pem, got[kind], got[kind] + ".sig")
        R.check("signature of %s %s" % (kind, "rejected" if kind == "badsig" else "verifies"),
                ok == (kind != "badsig"))
    lib = inst["component_library"]
    system = hashlib.sha256(open(os.path.realpath(_system_libmpv()), "rb").read()).hexdigest()
    with zipfile.ZipFile(got["good"]) as z:
        R.check("good archive holds the system libmpv", z.testzip() is None
                and hashlib.sha256(z.read(lib)).hexdigest() == system)
    try:
        with zipfile.ZipFile(got["corrupt"]) as z:
            bad = z.testzip()
    except Exception:
        bad = "unreadable"
    R.check("corrupt archive fails its check", bad is not None)
    with zipfile.ZipFile(got["nolib"]) as z:
        R.check("archive without the library", lib not in z.namelist() and z.testzip() is None)
    with zipfile.ZipFile(got["escape"]) as z:
        R.check("archive with an escaping path",
                any(os.path.normpath(n).startswith("..") for n in z.namelist()), z.namelist())
    with zipfile.ZipFile(got["symlink"]) as z:
        R.check("archive with a symbolic link",
                any(stat.S_ISLNK(i.external_attr >> 16) for i in z.infolist()))


def _system_libmpv():
    out = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
    m = re.search(r"libmpv\.so\.2 \(.*x86-64.*\) => (\S+)", out) or re.search(r"libmpv\.so\.2 .*=> (\S+)", out)
    return m.group(1)


def check_http_rules(env, d):
    url = env["BROADCASTER_TVLIST_URL"]
    path = "/download/tvlist.dat"
    for code in (404, 500):
        cli("http", "--dir", d, "status", path, str(code))
        R.check("web server answers %d on request" % code, fetch(url)[0] == code)
    cli("http", "--dir", d, "clear", path)
    R.check("web server answers 200 after clear", fetch(url)[0] == 200)
    cli("http", "--dir", d, "delay", path, "1.5")
    t = time.monotonic()
    status = fetch(url)[0]
    R.check("web server delays on request", status == 200 and time.monotonic() - t >= 1.4)
    cli("http", "--dir", d, "rate", "/video/*", "20000")
    t = time.monotonic()
    status, headers, part = fetch(env["BROADCASTER_MP4_URL"], {"Range": "bytes=100-30099"})
    slow = time.monotonic() - t
    cli("http", "--dir", d, "clear")
    _, _, whole = fetch(env["BROADCASTER_MP4_URL"])
    R.check("range request answers 206 with the slice", status == 206 and part == whole[100:30100]
            and headers.get("Content-Range") == "bytes 100-30099/%d" % len(whole), (status, headers))
    R.check("web server sends slowly on request", slow >= 1.2, slow)
    fetch(env["BROADCASTER_ONAIR_URL"], {"User-Agent": "TOLVAROPLAYER/9.9.9"})
    log = json.loads(cli("http", "--dir", d, "requests").stdout)
    R.check("request log records the user agent",
            any(e["user_agent"] == "TOLVAROPLAYER/9.9.9" and e["path"] == "/OnAir.jpg" for e in log))


def check_proxy(env, inst, d):
    ports = inst["ports"]
    # pause: the proxied stream stalls for the pause, the direct one does not
    proxied, via = connected_stream(env["BROADCASTER_MP3_PROXY_URL"])
    direct, straight = connected_stream(env["BROADCASTER_MP3_URL"])
    time.sleep(1.5)
    t_pause = time.monotonic()
    fault(d, "pause", "3", "--target", "icecast")
    time.sleep(4.5)

    def largest_gap(arrivals):
        times = [t_pause] + [t for t, n in arrivals if t > t_pause and n] + [time.monotonic()]
        return max(b - a for a, b in zip(times, times[1:]))
    gap_proxied, gap_direct = largest_gap(via), largest_gap(straight)
    resumed = any(t > t_pause + 3 and n for t, n in via)
    R.check("pause stalls the proxied stream", 2.5 <= gap_proxied < 4.5 and resumed, (gap_proxied, resumed))
    R.check("pause leaves the direct stream alone", gap_direct < 1.5, gap_direct)
    direct.close()

    # drop: open connections (proxy and relay) end at once; new ones work
    relay, via_relay = connected_stream(env["BROADCASTER_RADIO_URL"])
    time.sleep(1.0)
    t_drop = time.monotonic()
    fault(d, "drop", "--target", "icecast")
    time.sleep(1.0)
    ended = [any(t >= t_drop and n == 0 for t, n in a) for a in (via, via_relay)]
    R.check("drop cuts proxied and relayed connections", all(ended), ended)
    proxied.close()
    relay.close()
    _, body = read_stream(env["BROADCASTER_RADIO_URL"], 1.0)
    R.check("new connections work after a drop", len(body) > 1000, len(body))

    # refuse: the proxy and relay ports refuse, and accept again after "off"
    fault(d, "refuse", "on", "--target", "icecast")
    refused = connect_refused(ports["icecast_proxy"]) and connect_refused(ports["radio"])
    http_open = not connect_refused(ports["http_proxy"])
    fault(d, "refuse", "off", "--target", "icecast")
    _, body = read_stream(env["BROADCASTER_MP3_PROXY_URL"], 1.0)
    R.check("refuse on/off", refused and http_open and len(body) > 1000, (refused, http_open, len(body)))

    # rate: a limited connection gets about the limit despite Icecast's start burst
    fault(d, "rate", "4000", "--target", "icecast")
    _, body = read_stream(env["BROADCASTER_MP3_PROXY_URL"], 3.0)
    fault(d, "clear")
    R.check("rate limits the bandwidth", 6000 <= len(body) <= 20000, len(body))
    _, body = read_stream(env["BROADCASTER_MP3_PROXY_URL"], 2.0)
    R.check("clear lifts the limit", len(body) > 40000, len(body))

    # the http target: a paused list download through the proxy waits
    fault(d, "pause", "2", "--target", "http")
    t = time.monotonic()
    status, _, _ = fetch(env["BROADCASTER_HTTP_PROXY_URL"] + "/download/radiolist.dat")
    R.check("pause of the http target delays a download", status == 200 and time.monotonic() - t >= 1.7)


def group_processes(pgids):
    left = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[0] != "Z" and int(fields[2]) in pgids:
                left.append(int(entry))
    return left


def check_second_instance(d, state):
    r = cli("up", "--dir", d)
    with open(os.path.join(d, "run", "state.json")) as f:
        again = json.load(f)
    R.check("second up with the same folder reuses it", r.returncode == 0
            and [s["pid"] for s in again["services"]] == [s["pid"] for s in state["services"]], r.stderr)
    r = cli("up", "--dir", d, "--base-port", str(state["base_port"] + 100))
    R.check("up with the same folder and another port refuses", r.returncode != 0)

    other = tempfile.mkdtemp(prefix="broadcaster-test-2-")
    try:
        r = cli("up", "--dir", other, "--title-interval", str(TITLE_INTERVAL))
        env2 = read_env(os.path.join(other, "broadcaster.env"))
        R.check("a second instance runs beside the first", r.returncode == 0
                and env2["BROADCASTER_BASE_PORT"] != str(state["base_port"])
                and fetch(env2["BROADCASTER_RADIOLIST_URL"])[0] == 200, r.stderr[-2000:])
    finally:
        cli("down", "--dir", other)
        shutil.rmtree(other, ignore_errors=True)


def check_missing_server_program(tmp):
    """A system without Icecast: one line that says what to install, no Python traceback."""
    bin_dir = os.path.join(tmp, "bin-without-icecast")
    os.makedirs(bin_dir)
    os.symlink(os.path.realpath(sys.executable), os.path.join(bin_dir, "python3"))
    for program in ("ffmpeg", "nginx", "openssl"):
        found = shutil.which(program)
        if found:
            os.symlink(found, os.path.join(bin_dir, program))
    r = subprocess.run([sys.executable, BROADCASTER, "up", "--dir", os.path.join(tmp, "no-icecast")],
                       capture_output=True, text=True, timeout=60, env=dict(os.environ, PATH=bin_dir))
    lines = r.stderr.strip().splitlines()
    R.check("a missing server program is one clear line", r.returncode == 1 and len(lines) == 1
            and "icecast2" in lines[0] and "install" in lines[0] and "Traceback" not in r.stderr, r.stderr)


def main():
    tmp = tempfile.mkdtemp(prefix="broadcaster-test-")
    R.run("missing program", check_missing_server_program, tmp)
    d = os.path.join(tmp, "instance")
    t = time.monotonic()
    r = cli("up", "--dir", d, "--title-interval", str(TITLE_INTERVAL))
    print("up took %.1f s" % (time.monotonic() - t))
    state = {}
    if R.check("up", r.returncode == 0, r.stderr[-3000:]):
        env = read_env(os.path.join(d, "broadcaster.env"))
        with open(os.path.join(d, "broadcaster.json"), encoding="utf-8") as f:
            inst = json.load(f)
        with open(os.path.join(d, "run", "state.json")) as f:
            state = json.load(f)
        R.check("status reports running", cli("status", "--dir", d).returncode == 0)
        R.run("layout", check_layout, env, inst)
        with ThreadPoolExecutor(3) as pool:  # these three read live streams for a while
            jobs = [pool.submit(R.run, "icy titles", check_icy_titles, env, inst),
                    pool.submit(R.run, "ogg chains", check_ogg_chains, env, inst),
                    pool.submit(R.run, "decoding", check_streams_decode, env, inst)]
            for j in jobs:
                j.result()
        R.run("lists and files", check_lists_and_files, env, inst)
        R.run("components", check_components, env, inst, tmp)
        R.run("http rules", check_http_rules, env, d)
        R.run("proxy", check_proxy, env, inst, d)
        R.run("second instance", check_second_instance, d, state)

    r = cli("down", "--dir", d)
    pgids = {s["pid"] for s in state.get("services", [])}
    left = group_processes(pgids)
    R.check("down stops every process", r.returncode == 0 and pgids and not left, (r.stderr, left))
    if state:
        R.check("down closes the ports", all(connect_refused(state["base_port"] + off) for off in (0, 1, 2, 35, 56)))
    R.check("status after down", cli("status", "--dir", d).returncode == 3)
    R.check("second down is harmless", cli("down", "--dir", d).returncode == 0)
    shutil.rmtree(tmp, ignore_errors=True)

    print("%d passed, %d failed" % (R.passed, len(R.failed)))
    return 1 if R.failed else 0


if __name__ == "__main__":
    sys.exit(main())
