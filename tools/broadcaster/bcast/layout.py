"""What one broadcaster instance consists of: ports, mounts, songs, stations, URLs.

Everything here is a pure function of the instance folder, the base port and a few
options, so that the command line, the daemons and the tests agree on one description
(written to broadcaster.json at `up`).
"""

import os
import secrets

HOST = "127.0.0.1"

# Offsets from the base port P. HTTP, RTMP and the radio relay are a fixed contract with
# the player's demonstration build; the others are ours to choose inside P..P+99.
PORT_OFFSETS = {
    "http": 0,
    "icecast": 1,
    "icecast_proxy": 2,
    "http_proxy": 3,
    "control": 4,
    "rtmp": 35,
    "radio": 56,
    "dead": 99,  # never opened: the address of the station that does not answer
}
BLOCK_SIZE = 100
DEFAULT_TITLE_INTERVAL = 20
# Every ffmpeg run starts so: quiet unless something fails, never reading the terminal.
FFMPEG = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"]

CONTACT = "studio@tolvaro.example"
CONTACT2 = "listeners@tolvaro.example"

# Each song is a steady tone whose frequency identifies it. Every frequency divides into a
# short whole number of periods at 44100 and 48000 Hz, so the tone loops without a click.
SONGS = [
    {"artist": "Ada Loop", "title": "Harbour Lanes", "freq": 300},
    {"artist": "The Loopbacks", "title": "Morning on 127", "freq": 400},
    {"artist": "Mira Sol", "title": "Café de Nuit", "freq": 500},
    {"artist": "Northern Static", "title": "Slow Signal", "freq": 600},
    {"artist": "Tolvaro Ensemble", "title": "Blue Hour", "freq": 700},
    {"artist": "Lena Marr", "title": "Paper Boats (Don't Sink)", "freq": 800},
    {"artist": "Quiet Engines", "title": "Long Way Home", "freq": 900},
    {"artist": "Orla & The Tides", "title": "Lanterns", "freq": 1000},
]
# Left and right channel amplitudes (-6 dBFS and -12 dBFS) so channel order is audible/measurable.
AMPLITUDE = (0.5, 0.25)

# The Icecast mounts. "song_offset" shifts each mount's place in the song cycle so that the
# stations do not all play the same tone at the same time.
MOUNTS = [
    {"key": "mp3", "mount": "/tolvaro.mp3", "codec": "mp3", "content_type": "audio/mpeg",
     "rate": 44100, "bitrate": 128, "chained": False, "song_offset": 0,
     "station": "Tolvaro One", "genre": "Pop",
     "description": "The first station of Tolvaro: songs all day, MP3 128 kbit/s"},
    {"key": "aac", "mount": "/jazz.aac", "codec": "aac", "content_type": "audio/aac",
     "rate": 44100, "bitrate": 128, "chained": False, "song_offset": 2,
     "station": "Tolvaro Jazz", "genre": "Jazz",
     "description": "Late night jazz in AAC"},
    {"key": "opus", "mount": "/classic.opus", "codec": "opus", "content_type": "audio/ogg",
     "rate": 48000, "bitrate": 96, "chained": True, "song_offset": 4,
     "station": "Tolvaro Classic", "genre": "Classical",
     "description": "Classical music in Opus"},
    {"key": "flac", "mount": "/lounge.ogg", "codec": "flac", "content_type": "audio/ogg",
     "rate": 44100, "bitrate": 0, "chained": True, "song_offset": 6,
     "station": "Tolvaro Lounge", "genre": "Lounge",
     "description": "Lossless lounge in FLAC"},
]
RELAY_MOUNT = "/tolvaro.mp3"  # what the built-in radio stream at "/" of its own port carries

HLS_RADIO_PATH = "/hls/radio/live.m3u8"
HLS_TV_PATH = "/hls/tv/9052.m3u8"  # written by nginx-rtmp from the RTMP stream
MP4_PATH = "/video/trailer.mp4"
JPEG_PATH = "/video/poster.jpg"
ONAIR_PATH = "/OnAir.jpg"
RADIOLIST_PATH = "/download/radiolist.dat"
TVLIST_PATH = "/download/tvlist.dat"
PLS_PATH = "/playlists/breeze.pls"
M3U_PATH = "/playlists/night.m3u"

# Component archives of the video engine. Each has a detached Ed25519 signature at the
# same path + ".sig" (64 raw bytes).
COMPONENT_LIBRARY = "mpv/libmpv.so.2"
COMPONENTS = {
    "good": "/service/mpv_linux.zip",
    "corrupt": "/service/mpv_linux_corrupt.zip",   # entry data damaged: CRC check fails
    "nolib": "/service/mpv_linux_nolib.zip",       # valid archive without the library
    "escape": "/service/mpv_linux_escape.zip",     # an entry "../..." that leaves the folder
    "symlink": "/service/mpv_linux_symlink.zip",   # an entry that is a symbolic link
    "badsig": "/service/mpv_linux_badsig.zip",     # the good archive, signed by another key
}


def ports_for(base):
    return {name: base + off for name, off in PORT_OFFSETS.items()}


def slug(name):
    return "".join(c for c in name.lower().replace(" ", "-") if c.isalnum() or c == "-")


def song_for(mount, index):
    """The song that a mount plays in slot `index` of the shared schedule."""
    return SONGS[(index + mount["song_offset"]) % len(SONGS)]


def stream_title(song):
    return "%s - %s" % (song["artist"], song["title"])


def build(directory, base, title_interval=DEFAULT_TITLE_INTERVAL):
    """The full description of an instance, with fresh Icecast credentials."""
    directory = os.path.abspath(directory)
    p = ports_for(base)
    http = "http://%s:%d" % (HOST, p["http"])
    httpp = "http://%s:%d" % (HOST, p["http_proxy"])
    ice = "http://%s:%d" % (HOST, p["icecast"])
    icep = "http://%s:%d" % (HOST, p["icecast_proxy"])
    creds = {"admin_user": "admin", "admin_password": secrets.token_hex(8),
             "source_password": secrets.token_hex(8)}
    radio_url = "http://%s:%d/" % (HOST, p["radio"])
    tv_url = "rtmp://%s:%d/9052/9052" % (HOST, p["rtmp"])
    dead_url = "http://%s:%d/" % (HOST, p["dead"])

    mounts = []
    for m in MOUNTS:
        d = dict(m)
        d["url"] = ice + m["mount"]
        d["proxy_url"] = icep + m["mount"]
        mounts.append(d)

    def radio(name, stream, picture=None, site=None):
        return {"name": name, "site": site or "%s/stations/%s/" % (http, slug(name)),
                "picture": http + (picture or "/pictures/%s.jpg" % slug(name)),
                "stream": stream, "contact1": CONTACT, "contact2": CONTACT2}

    radio_stations = [
        radio("TOLVARO RADIO", radio_url, ONAIR_PATH, site=http + "/"),
        *[radio(m["station"], m["proxy_url"]) for m in mounts],
        radio("Tolvaro Live", httpp + HLS_RADIO_PATH),
        radio("Tolvaro Breeze", httpp + PLS_PATH),
        radio("Tolvaro Night", httpp + M3U_PATH),
        radio("Tolvaro Offline", dead_url),
    ]
    blank = {"site": "", "picture": "", "contact1": "", "contact2": ""}
    tv_stations = [
        dict(blank, name="TOLVARO RADIO TV", stream=tv_url),
        dict(blank, name="Tolvaro TV Live", stream=http + HLS_TV_PATH, site=http + "/"),
        dict(blank, name="Tolvaro Cinema", stream=http + MP4_PATH, site=http + "/"),
    ]

    pubkey_file = os.path.join(directory, "keys", "component-public.pem")
    env = {
        "BROADCASTER_DIR": directory,
        "BROADCASTER_JSON": os.path.join(directory, "broadcaster.json"),
        "BROADCASTER_BASE_PORT": base,
        "BROADCASTER_SERVER_BASE": http,
        "BROADCASTER_SITE": http + "/",
        "BROADCASTER_ONAIR_URL": http + ONAIR_PATH,
        "BROADCASTER_CONTACT": CONTACT,
        "BROADCASTER_RADIO_URL": radio_url,
        "BROADCASTER_TV_URL": tv_url,
        "BROADCASTER_RADIOLIST_URL": http + RADIOLIST_PATH,
        "BROADCASTER_TVLIST_URL": http + TVLIST_PATH,
        "BROADCASTER_HTTP_PORT": p["http"],
        "BROADCASTER_HTTP_URL": http,
        "BROADCASTER_HTTP_PROXY_PORT": p["http_proxy"],
        "BROADCASTER_HTTP_PROXY_URL": httpp,
        "BROADCASTER_HTTP_CONTROL_URL": http + "/__control",
        "BROADCASTER_ICECAST_PORT": p["icecast"],
        "BROADCASTER_ICECAST_URL": ice,
        "BROADCASTER_ICECAST_PROXY_PORT": p["icecast_proxy"],
        "BROADCASTER_ICECAST_PROXY_URL": icep,
        "BROADCASTER_ICECAST_ADMIN_USER": creds["admin_user"],
        "BROADCASTER_ICECAST_ADMIN_PASSWORD": creds["admin_password"],
        "BROADCASTER_ICECAST_SOURCE_PASSWORD": creds["source_password"],
        "BROADCASTER_PROXY_CONTROL_URL": "http://%s:%d" % (HOST, p["control"]),
        "BROADCASTER_RADIO_PORT": p["radio"],
        "BROADCASTER_RTMP_PORT": p["rtmp"],
        "BROADCASTER_DEAD_URL": dead_url,
        "BROADCASTER_HLS_RADIO_URL": http + HLS_RADIO_PATH,
        "BROADCASTER_HLS_RADIO_PROXY_URL": httpp + HLS_RADIO_PATH,
        "BROADCASTER_HLS_TV_URL": http + HLS_TV_PATH,
        "BROADCASTER_MP4_URL": http + MP4_PATH,
        "BROADCASTER_JPEG_URL": http + JPEG_PATH,
        "BROADCASTER_PLS_URL": httpp + PLS_PATH,
        "BROADCASTER_M3U_URL": httpp + M3U_PATH,
        "BROADCASTER_TITLE_LOG": os.path.join(directory, "titles.log"),
        "BROADCASTER_TITLE_INTERVAL": title_interval,
        "BROADCASTER_COMPONENT_PATH": COMPONENTS["good"],
        "BROADCASTER_COMPONENT_PUBKEY": "",  # filled in once the key exists
        "BROADCASTER_COMPONENT_PUBKEY_PEM": pubkey_file,
    }
    for m in mounts:
        k = m["key"].upper()
        env["BROADCASTER_%s_URL" % k] = m["url"]
        env["BROADCASTER_%s_PROXY_URL" % k] = m["proxy_url"]
    for kind, path in COMPONENTS.items():
        suffix = "" if kind == "good" else "_" + kind.upper()
        env["BROADCASTER_COMPONENT%s_URL" % suffix] = http + path

    return {
        "dir": directory,
        "base_port": base,
        "ports": p,
        "title_interval": title_interval,
        "title_log": env["BROADCASTER_TITLE_LOG"],
        "credentials": creds,
        "mounts": mounts,
        "relay_mount": RELAY_MOUNT,
        "songs": SONGS,
        "amplitude": list(AMPLITUDE),
        "stations": {"radio": radio_stations, "tv": tv_stations},
        "components": dict(COMPONENTS),
        "component_library": COMPONENT_LIBRARY,
        "www": os.path.join(directory, "www"),
        "env": env,
    }


def station_list_text(stations):
    """The published station list: six quoted comma-separated fields a record, CR LF."""
    lines = []
    for s in stations:
        fields = [s["name"], s["site"], s["picture"], s["stream"], s["contact1"], s["contact2"]]
        lines.append(",".join('"%s"' % f.replace('"', "'") for f in fields))
    return "".join(line + "\r\n" for line in lines)
