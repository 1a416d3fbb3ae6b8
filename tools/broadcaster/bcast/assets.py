"""The files that the HTTP server publishes, made at `up` (nothing binary lives in the repo).

Pictures, the video file, the signing key and the component archives do not depend on the
ports and are kept between runs in the same folder; lists, playlists and the site page are
written anew each time.
"""

import base64
import html
import os
import shutil
import subprocess
import zipfile

from . import layout

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
SYSTEM_LIBMPV_CANDIDATES = [
    "/usr/lib/x86_64-linux-gnu/libmpv.so.2",
    "/usr/lib/aarch64-linux-gnu/libmpv.so.2",
    "/usr/lib/i386-linux-gnu/libmpv.so.2",
    "/usr/lib64/libmpv.so.2",
    "/usr/lib/libmpv.so.2",
]

# Background colours of the station pictures (top-left, bottom-right).
PALETTE = [
    ("0x1e3c72", "0xf2994a"), ("0x0f2027", "0x2c9c8c"), ("0x42275a", "0xd4a373"),
    ("0x134e5e", "0x71b280"), ("0x614385", "0x516395"), ("0x8e2de2", "0x4a00e0"),
    ("0x1d2b64", "0xf8cdda"), ("0x232526", "0x9aa5ad"), ("0x3a1c71", "0xffaf7b"),
]


def _ffmpeg(args, log):
    cmd = layout.FFMPEG + ["-y"] + args
    with open(log, "ab") as err:
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=err)


def _text(text, size, y, bold=True, alpha="1"):
    font = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf")
    if not os.path.exists(font):
        return None  # pictures stay plain when the font package is missing
    text = text.replace("\\", "\\\\").replace("'", "").replace(":", "\\:").replace("%", "\\%")
    return ("drawtext=fontfile=%s:text='%s':fontcolor=white@%s:fontsize=%d:"
            "x=(w-tw)/2:y=%s:shadowx=2:shadowy=2" % (font, text, alpha, size, y))


def _picture_graph(title, subtitle, colours, size):
    w, h = size
    chain = ["gradients=s=%dx%d:c0=%s:c1=%s:x0=%d:y0=%d:x1=%d:y1=%d:nb_colors=2:speed=0.00001"
             % (w, h, colours[0], colours[1], w // 5, h // 8, w - w // 5, h - h // 8)]
    for part in (_text(title, max(28, w // 11), "(h-th)/2"),
                 _text(subtitle, max(16, w // 22), "h/2+%d" % (w // 12), bold=False, alpha="0.85")):
        if part:
            chain.append(part)
    return ",".join(chain)


def make_pictures(pictures, log):
    """Draws the missing pictures, all in one ffmpeg run.
    `pictures`: (path, title, subtitle, (colour, colour), (width, height))."""
    todo = [p for p in pictures if not os.path.exists(p[0])]
    if not todo:
        return
    graph, args = [], []
    for i, (path, title, subtitle, colours, size) in enumerate(todo):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        graph.append("%s[p%d]" % (_picture_graph(title, subtitle, colours, size), i))
        args += ["-map", "[p%d]" % i, "-frames:v", "1", "-q:v", "3", path + ".part.jpg"]
    _ffmpeg(["-filter_complex", ";".join(graph)] + args, log)
    for p in todo:
        os.replace(p[0] + ".part.jpg", p[0])


def make_video(path, log):
    """A short test film: moving test picture with a counter, and a tone."""
    if os.path.exists(path):
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".part.mp4"
    _ffmpeg(["-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=8",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=8",
             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50",
             "-c:a", "aac", "-b:a", "96k", "-ac", "2", "-movflags", "+faststart",
             "-metadata", "title=Tolvaro Cinema Trailer", "-shortest", tmp], log)
    os.replace(tmp, path)


def _openssl(args, **kw):
    return subprocess.run(["openssl"] + args, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **kw).stdout


def ensure_keys(directory):
    """An Ed25519 key pair for signing component archives, made once per folder, and a
    second ("foreign") key whose signatures the player must reject. Returns the public key
    as base64 of its 32 raw bytes."""
    keys = os.path.join(directory, "keys")
    os.makedirs(keys, mode=0o700, exist_ok=True)
    for name in ("component", "foreign"):
        private = os.path.join(keys, name + "-private.pem")
        if not os.path.exists(private):
            _openssl(["genpkey", "-algorithm", "ed25519", "-out", private + ".part"])
            os.chmod(private + ".part", 0o600)
            os.replace(private + ".part", private)
        public = os.path.join(keys, name + "-public.pem")
        if not os.path.exists(public):
            _openssl(["pkey", "-in", private, "-pubout", "-out", public])
    der = _openssl(["pkey", "-pubin", "-in", os.path.join(keys, "component-public.pem"),
                    "-outform", "DER"])
    return base64.b64encode(der[-32:]).decode()


def sign(directory, key_name, path):
    _openssl(["pkeyutl", "-sign", "-rawin", "-inkey",
              os.path.join(directory, "keys", key_name + "-private.pem"),
              "-in", path, "-out", path + ".sig"])


def find_system_libmpv():
    for c in SYSTEM_LIBMPV_CANDIDATES:
        if os.path.exists(c):
            return os.path.realpath(c)
    raise RuntimeError("libmpv.so.2 not found (install the libmpv2 package)")


def make_components(inst, log):
    """The video-engine archives served under /service/ and their signatures."""
    www = inst["www"]
    comp = inst["components"]
    if all(os.path.exists(www + p) and os.path.exists(www + p + ".sig") for p in comp.values()):
        return
    os.makedirs(www + "/service", exist_ok=True)
    lib = find_system_libmpv()
    libname = inst["component_library"]
    readme = b"Video engine for TolvaroPlayer (demonstration build).\n"

    def archive(kind, entries):
        path = www + comp[kind]
        tmp = path + ".part"
        with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in entries:
                if data is None:
                    z.write(lib, name)
                else:
                    z.writestr(name, data)
        os.replace(tmp, path)
        return path

    archive("good", [("mpv/README.txt", readme), (libname, None)])
    archive("nolib", [("mpv/README.txt", readme)])
    archive("escape", [(libname, None), ("../tolvaro-escaped.txt", b"this file left its folder\n")])
    link = zipfile.ZipInfo("mpv/libmpv-link.so")
    link.create_system = 3  # Unix, so the mode bits below say "symbolic link"
    link.external_attr = (0o120777 << 16)
    archive("symlink", [(libname, None), (link, b"/etc/passwd")])
    shutil.copyfile(www + comp["good"], www + comp["badsig"])
    shutil.copyfile(www + comp["good"], www + comp["corrupt"])
    _damage_first_entry(www + comp["corrupt"])

    for kind, p in comp.items():
        sign(inst["dir"], "foreign" if kind == "badsig" else "component", www + p)


def _damage_first_entry(path):
    """Flip bytes inside the compressed data of the library entry; the archive's
    structure stays readable, so only the CRC check (or inflating) can tell."""
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(layout.COMPONENT_LIBRARY)
    with open(path, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len = int.from_bytes(f.read(2), "little")
        extra_len = int.from_bytes(f.read(2), "little")
        start = info.header_offset + 30 + name_len + extra_len
        f.seek(start + info.compress_size // 2)
        chunk = f.read(64)
        f.seek(start + info.compress_size // 2)
        f.write(bytes(b ^ 0x5A for b in chunk))


def write_text(path, text, encoding="utf-8"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".part"
    with open(tmp, "w", encoding=encoding, newline="") as f:
        f.write(text)
    os.replace(tmp, path)


def site_page(inst):
    rows = []
    for kind, title in (("radio", "Radio"), ("tv", "Television")):
        rows.append("<h2>%s</h2><ul>" % title)
        for s in inst["stations"][kind]:
            rows.append('<li><b>%s</b>: <a href="%s">%s</a></li>'
                        % (html.escape(s["name"]), html.escape(s["stream"]), html.escape(s["stream"])))
        rows.append("</ul>")
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>TOLVARO RADIO</title></head>\n"
            "<body><h1>TOLVARO RADIO</h1><p><img src=\"OnAir.jpg\" alt=\"On air\" width=\"240\"></p>\n"
            "<p>The demonstration broadcaster, running on this computer.</p>\n%s\n"
            "<p>Contact: %s</p></body></html>\n" % ("\n".join(rows), layout.CONTACT))


def prepare(inst):
    """The quick part, needed before the servers start: key, lists, playlists, site pages,
    empty HLS folders."""
    www = inst["www"]
    os.makedirs(www, exist_ok=True)
    env = inst["env"]
    env["BROADCASTER_COMPONENT_PUBKEY"] = ensure_keys(inst["dir"])
    write_text(www + layout.RADIOLIST_PATH, layout.station_list_text(inst["stations"]["radio"]))
    write_text(www + layout.TVLIST_PATH, layout.station_list_text(inst["stations"]["tv"]))
    by_key = {m["key"]: m for m in inst["mounts"]}
    aac, mp3 = by_key["aac"], by_key["mp3"]
    write_text(www + layout.PLS_PATH,
               "[playlist]\r\nNumberOfEntries=1\r\nFile1=%s\r\nTitle1=%s\r\nLength1=-1\r\nVersion=2\r\n"
               % (aac["proxy_url"], aac["station"]))
    write_text(www + layout.M3U_PATH,
               "#EXTM3U\n#EXTINF:-1,%s\n%s\n" % (mp3["station"], mp3["proxy_url"]))
    write_text(www + "/index.html", site_page(inst))
    base = env["BROADCASTER_SERVER_BASE"]
    for s in inst["stations"]["radio"][1:]:
        if s["site"].startswith(base + "/stations/"):
            write_text(www + s["site"][len(base):] + "index.html",
                       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title>"
                       "</head><body><h1>%s</h1><p>A station of TOLVARO RADIO.</p></body></html>\n"
                       % (html.escape(s["name"]), html.escape(s["name"])))
    for sub in ("hls/radio", "hls/tv"):
        d = os.path.join(www, sub)
        shutil.rmtree(d, ignore_errors=True)  # segments of an earlier run would look live
        os.makedirs(d, exist_ok=True)


def make_media(inst, log):
    """The slow part, made once per folder: pictures, the video file, the archives."""
    www = inst["www"]
    base = inst["env"]["BROADCASTER_SERVER_BASE"]
    pictures = [(www + layout.ONAIR_PATH, "TOLVARO RADIO", "On air", PALETTE[0], (640, 360)),
                (www + layout.JPEG_PATH, "Tolvaro Cinema", "Poster", PALETTE[5], (640, 360))]
    for i, s in enumerate(inst["stations"]["radio"][1:]):
        pictures.append((www + s["picture"][len(base):], s["name"], "Tolvaro radio",
                         PALETTE[(i + 1) % len(PALETTE)], (480, 480)))
    make_pictures(pictures, log)
    make_video(www + layout.MP4_PATH, log)
    make_components(inst, log)
