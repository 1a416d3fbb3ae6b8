"""Configuration files and command lines of the broadcaster's processes."""

import grp
import os
import pwd
import shutil
import sys
from xml.sax.saxutils import escape

from . import layout

NGINX_RTMP_MODULE = "/usr/lib/nginx/modules/ngx_rtmp_module.so"
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# What the servers need from the system, and the Debian package that brings it.
REQUIRED_PROGRAMS = (("icecast2", "icecast2"), ("nginx", "nginx"), ("ffmpeg", "ffmpeg"), ("openssl", "openssl"))
ICECAST_USER = "icecast2"


def missing_parts():
    """One text per part of the system that the broadcaster needs and cannot find, each saying
    what to install; empty when everything is there."""
    missing = ["the program %s (install the package %s)" % (program, package)
               for program, package in REQUIRED_PROGRAMS if shutil.which(program) is None]
    if not os.path.exists(NGINX_RTMP_MODULE):
        missing.append("the RTMP module %s (install the package libnginx-mod-rtmp)" % NGINX_RTMP_MODULE)
    if os.geteuid() == 0:
        try:
            pwd.getpwnam(ICECAST_USER)
        except KeyError:
            missing.append("the system user %s that Icecast runs as when started by root "
                           "(install the package icecast2)" % ICECAST_USER)
    return missing


def icecast_config(inst):
    c = inst["credentials"]
    mounts = "".join(
        "  <mount type=\"normal\"><mount-name>%s</mount-name><stream-name>%s</stream-name>"
        "<stream-description>%s</stream-description><genre>%s</genre><stream-url>%s</stream-url>"
        "<public>0</public><charset>UTF-8</charset></mount>\n"
        % (escape(m["mount"]), escape(m["station"]), escape(m["description"]), escape(m["genre"]),
           escape(inst["env"]["BROADCASTER_SITE"]))
        for m in inst["mounts"])
    owner = ""
    if os.geteuid() == 0:
        # Icecast refuses to run as root; Debian's package provides this account.
        user = pwd.getpwnam(ICECAST_USER)
        owner = ("<changeowner><user>%s</user><group>%s</group></changeowner>"
                 % (ICECAST_USER, escape(grp.getgrgid(user.pw_gid).gr_name)))
    return """<icecast>
  <location>127.0.0.1</location>
  <admin>%(contact)s</admin>
  <hostname>127.0.0.1</hostname>
  <limits>
    <clients>200</clients><sources>16</sources><queue-size>524288</queue-size>
    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout><burst-size>65536</burst-size>
  </limits>
  <authentication>
    <source-password>%(source)s</source-password>
    <admin-user>%(user)s</admin-user><admin-password>%(admin)s</admin-password>
  </authentication>
  <listen-socket><port>%(port)d</port><bind-address>127.0.0.1</bind-address></listen-socket>
%(mounts)s  <fileserve>1</fileserve>
  <paths>
    <basedir>/usr/share/icecast2</basedir><logdir>%(logs)s</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><accesslog>-</accesslog><errorlog>-</errorlog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>%(owner)s</security>
</icecast>
""" % {"contact": escape(inst["env"]["BROADCASTER_CONTACT"]), "source": escape(c["source_password"]),
       "user": escape(c["admin_user"]), "admin": escape(c["admin_password"]),
       "port": inst["ports"]["icecast"], "mounts": mounts, "owner": owner,
       "logs": escape(os.path.join(inst["dir"], "logs"))}


def nginx_config(inst):
    d = inst["dir"]
    user = "user root root;\n" if os.geteuid() == 0 else ""
    return """daemon off;
master_process on;
worker_processes 1;
%(user)spid "%(dir)s/run/nginx.pid";
error_log "%(dir)s/logs/nginx.log" warn;
load_module "%(module)s";
events { worker_connections 256; }
rtmp {
    access_log off;
    server {
        listen 127.0.0.1:%(port)d;
        chunk_size 4096;
        application 9052 {
            live on;
            record off;
            hls on;
            hls_path "%(hls)s";
            hls_fragment 2s;
            hls_playlist_length 12s;
        }
    }
}
""" % {"user": user, "dir": d, "module": NGINX_RTMP_MODULE, "port": inst["ports"]["rtmp"],
       "hls": os.path.join(inst["www"], "hls", "tv")}


def python_service(module, inst_json):
    return [sys.executable, "-m", "bcast." + module, inst_json]


def python_env():
    env = dict(os.environ)
    env["PYTHONPATH"] = HERE + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def hls_radio_command(inst):
    out = os.path.join(inst["www"], "hls", "radio")
    return layout.FFMPEG + [
        "-re", "-f", "lavfi", "-i", "sine=frequency=520:sample_rate=44100",
        "-ac", "2", "-c:a", "aac", "-b:a", "96k",
        "-f", "hls", "-hls_time", "2", "-hls_list_size", "6",
        "-hls_flags", "delete_segments+temp_file+omit_endlist",
        "-hls_segment_filename", os.path.join(out, "live_%05d.ts"), os.path.join(out, "live.m3u8")]


def tv_command(inst):
    return layout.FFMPEG + [
        "-re", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25",
        "-re", "-f", "lavfi", "-i", "sine=frequency=660:beep_factor=4:sample_rate=44100",
        "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p",
        "-g", "50", "-b:v", "800k", "-maxrate", "800k", "-bufsize", "1600k",
        "-c:a", "aac", "-b:a", "96k", "-ac", "2",
        "-f", "flv", inst["env"]["BROADCASTER_TV_URL"]]
