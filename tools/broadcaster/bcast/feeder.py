"""Feeds every Icecast mount in real time and changes the playing title.

Each "song" is a steady tone whose frequency identifies it (left channel at -6 dBFS, right at
-12 dBFS). This process writes the PCM at the pace of the wall clock into an ffmpeg encoder
and sends the encoder's output to Icecast as a source client, so it knows exactly when the
first sample of each song goes out; that moment is appended to the title log (JSON lines).

Titles: MP3 and AAC mounts get the new title through Icecast's admin metadata call (ICY
metadata to listeners); the Ogg mounts (Opus, FLAC) start a new chained stream whose
comment header carries ARTIST and TITLE.

    python3 -m bcast.feeder INSTANCE_JSON
"""

import base64
import json
import math
import os
import queue
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

from . import layout

CHUNK_SECONDS = 0.05


class Tones:
    """One whole number of periods of each tone as interleaved s16le stereo, cached."""

    def __init__(self, amplitude):
        self.amplitude = amplitude
        self.cache = {}

    def period(self, freq, rate):
        key = (freq, rate)
        if key not in self.cache:
            n = rate // math.gcd(rate, freq)
            out = bytearray()
            for i in range(n):
                s = math.sin(2 * math.pi * freq * i / rate)
                for a in self.amplitude:
                    out += int(round(s * a * 32767)).to_bytes(2, "little", signed=True)
            self.cache[key] = bytes(out)
        return self.cache[key]

    def samples(self, freq, rate, offset, count):
        buf = self.period(freq, rate)
        frames = len(buf) // 4
        start = (offset % frames) * 4
        need = count * 4
        out = bytearray()
        while len(out) < need:
            piece = buf[start:start + need - len(out)]
            out += piece
            start = 0
        return bytes(out)


def encoder_command(m, song=None):
    cmd = layout.FFMPEG + [
           "-f", "s16le", "-ar", str(m["rate"]), "-ac", "2", "-i", "pipe:0"]
    if m["codec"] == "mp3":
        cmd += ["-c:a", "libmp3lame", "-b:a", "%dk" % m["bitrate"], "-write_xing", "0",
                "-id3v2_version", "0", "-f", "mp3"]
    elif m["codec"] == "aac":
        cmd += ["-c:a", "aac", "-b:a", "%dk" % m["bitrate"], "-f", "adts"]
    elif m["codec"] == "opus":
        cmd += ["-c:a", "libopus", "-b:a", "%dk" % m["bitrate"]]
    elif m["codec"] == "flac":
        cmd += ["-c:a", "flac", "-compression_level", "0"]
    if m["chained"]:
        cmd += ["-metadata", "ARTIST=" + song["artist"], "-metadata", "TITLE=" + song["title"],
                "-f", "ogg", "-page_duration", "100000"]
    return cmd + ["-flush_packets", "1", "pipe:1"]


class TitleLog:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.f = open(path, "a", buffering=1, encoding="utf-8")

    def write(self, entry):
        with self.lock:
            self.f.write(json.dumps(entry, ensure_ascii=False) + "\n")


class MountFeeder:
    def __init__(self, inst, m, tones, titles, t0, log_dir):
        self.inst, self.m, self.tones, self.titles, self.t0 = inst, m, tones, titles, t0
        self.rate = m["rate"]
        self.song_len = int(round(inst["title_interval"] * self.rate))
        self.stop = threading.Event()
        self.err = open(os.path.join(log_dir, "encoder-%s.log" % m["key"]), "ab")
        self.encoders = queue.Queue()  # encoders in the order their output must be sent
        self.encoder = None
        self.spare = None  # the next chained encoder, started ahead of its song
        self.song = None
        self.new_chain = threading.Event()
        self.sock = None
        self.had_connection = False
        self.last_try = 0.0

    # -- encoders ---------------------------------------------------------------------------
    def spawn(self, song):
        return subprocess.Popen(encoder_command(self.m, song), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=self.err)

    def switch_encoder(self, index):
        song = layout.song_for(self.m, index)
        old = self.encoder
        if self.spare is not None and self.spare[0] == index:
            self.encoder = self.spare[1]
        else:
            if self.spare is not None:
                self.retire(self.spare[1])
            self.encoder = self.spawn(song)
        self.spare = None
        self.encoders.put(self.encoder)
        if old is not None:
            self.retire(old)  # closing its input makes it flush its last pages and end
        if self.m["chained"]:
            self.spare = (index + 1, self.spawn(layout.song_for(self.m, index + 1)))

    @staticmethod
    def retire(enc):
        try:
            enc.stdin.close()
        except OSError:
            pass

    # -- the PCM writer: the clock of the mount -----------------------------------------------
    def write_loop(self):
        pos = 0
        chunk = int(self.rate * CHUNK_SECONDS)
        while not self.stop.is_set():
            due = self.t0 + pos / self.rate
            delay = due - time.monotonic()
            if delay > 0 and self.stop.wait(delay):
                break
            index, offset = divmod(pos, self.song_len)
            if index != self.song:
                self.begin_song(index, pos)
            elif self.new_chain.is_set():
                self.new_chain.clear()
                self.switch_encoder(index)
            n = min(chunk, self.song_len - offset)
            freq = layout.song_for(self.m, index)["freq"]
            data = self.tones.samples(freq, self.rate, offset, n)
            try:
                self.encoder.stdin.write(data)
                self.encoder.stdin.flush()
            except (BrokenPipeError, ValueError, OSError):
                if self.stop.is_set():
                    break
                self.switch_encoder(index)  # an encoder that died is replaced, same song
            pos += n

    def begin_song(self, index, pos):
        now = time.time()
        self.song = index
        song = layout.song_for(self.m, index)
        if self.m["chained"] or self.encoder is None:
            self.switch_encoder(index)
        self.titles.write({
            "time": now, "mount": self.m["mount"], "key": self.m["key"],
            "index": index, "artist": song["artist"], "title": song["title"],
            "stream_title": layout.stream_title(song), "freq": song["freq"],
            "position": pos / self.rate})
        if not self.m["chained"] and self.sock is not None:
            self.update_metadata(song)

    def update_metadata(self, song):
        def call():
            creds = self.inst["credentials"]
            url = "http://127.0.0.1:%d/admin/metadata?%s" % (
                self.inst["ports"]["icecast"], urllib.parse.urlencode(
                    {"mount": self.m["mount"], "mode": "updinfo", "charset": "UTF-8",
                     "song": layout.stream_title(song)}))
            req = urllib.request.Request(url)
            auth = "%s:%s" % (creds["admin_user"], creds["admin_password"])
            req.add_header("Authorization", "Basic " + base64.b64encode(auth.encode()).decode())
            for attempt in range(20):  # right after connecting, the mount may not exist yet
                try:
                    urllib.request.urlopen(req, timeout=5).read()
                    return
                except OSError as e:
                    error = e
                    if self.stop.wait(0.1):
                        return
            sys.stderr.write("metadata update of %s failed: %s\n" % (self.m["mount"], error))
        threading.Thread(target=call, daemon=True).start()

    # -- the source connection -----------------------------------------------------------------
    def connect(self):
        p = self.inst["ports"]
        m = self.m
        s = socket.create_connection(("127.0.0.1", p["icecast"]), timeout=5)
        auth = base64.b64encode(("source:" + self.inst["credentials"]["source_password"]).encode())
        info = "channels=2;samplerate=%d" % m["rate"] + (";bitrate=%d" % m["bitrate"] if m["bitrate"] else "")
        head = ("PUT %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Basic %s\r\n"
                "User-Agent: tolvaro-broadcaster\r\nContent-Type: %s\r\nIce-Public: 0\r\n"
                "Ice-Name: %s\r\nIce-Genre: %s\r\nIce-Description: %s\r\nIce-Url: %s\r\n"
                "Ice-Audio-Info: %s\r\nExpect: 100-continue\r\n\r\n"
                % (m["mount"], p["icecast"], auth.decode(), m["content_type"], m["station"],
                   m["genre"], m["description"], self.inst["env"]["BROADCASTER_SITE"], info))
        s.sendall(head.encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            part = s.recv(1024)
            if not part:
                break
            answer += part
        status = answer.split(b" ", 2)[1:2]
        if status not in ([b"100"], [b"200"]):
            s.close()
            raise OSError("icecast refused the source: %r" % answer[:80])
        s.settimeout(None)
        return s

    def send_loop(self):
        discard = False
        while not self.stop.is_set():
            enc = self.encoders.get()
            if enc is None:
                break
            while True:
                data = enc.stdout.read1(65536)
                if not data:
                    enc.wait()
                    break
                if self.sock is None:
                    if not self.reconnect():
                        continue  # keep draining the encoder while Icecast is away
                    discard = self.m["chained"] and self.had_connection
                    self.had_connection = True
                    if discard:
                        self.new_chain.set()  # the rest of this chain lacks its headers
                if discard:
                    continue
                try:
                    self.sock.sendall(data)
                except OSError:
                    self.sock.close()
                    self.sock = None
            discard = False

    def reconnect(self):
        if time.monotonic() - self.last_try < 1.0:
            return False
        self.last_try = time.monotonic()
        try:
            self.sock = self.connect()
        except OSError as e:
            sys.stderr.write("source %s: %s\n" % (self.m["mount"], e))
            return False
        if not self.m["chained"] and self.song is not None:
            self.update_metadata(layout.song_for(self.m, self.song))
        return True

    def start(self):
        self.threads = [threading.Thread(target=self.write_loop, daemon=True),
                        threading.Thread(target=self.send_loop, daemon=True)]
        for t in self.threads:
            t.start()

    def shutdown(self):
        self.stop.set()
        for enc in (self.encoder, self.spare[1] if self.spare else None):
            if enc is not None:
                enc.kill()
        self.encoders.put(None)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        inst = json.load(f)
    log_dir = os.path.join(inst["dir"], "logs")
    tones = Tones(inst["amplitude"])
    titles = TitleLog(inst["title_log"])
    t0 = time.monotonic() + 0.2
    feeders = [MountFeeder(inst, m, tones, titles, t0, log_dir) for m in inst["mounts"]]
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    for f in feeders:
        f.start()
    done.wait()
    for f in feeders:
        f.shutdown()


if __name__ == "__main__":
    main()
