"""Starting and stopping the broadcaster's processes by their recorded ids.

Every service runs in a session (and so a process group) of its own, whose id is the
service's PID. A record keeps the PID and the kernel's start time of the process, so that a
PID that has since been reused by something else is never signalled.
"""

import os
import signal
import subprocess
import time


def _stat(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            data = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    fields = data[data.rindex(")") + 2:].split()
    # fields[0] is field 3 of stat (state); pgid is field 5, starttime field 22
    return {"state": fields[0], "pgid": int(fields[2]), "start": int(fields[19])}


def start(name, cmd, log_path, env=None, cwd=None):
    log = open(log_path, "ab")
    try:
        p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                             env=env, cwd=cwd, start_new_session=True)
    finally:
        log.close()
    st = _stat(p.pid)
    return {"name": name, "pid": p.pid, "start": st["start"] if st else None, "cmd": cmd,
            "log": log_path}


def alive(rec):
    st = _stat(rec["pid"])
    return st is not None and st["state"] != "Z" and st["start"] == rec["start"]


def group_members(pgid):
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = _stat(int(entry))
            if st and st["pgid"] == pgid and st["state"] != "Z":
                pids.append(int(entry))
    return pids


def stop(records, timeout=5.0):
    """SIGTERM each service's process group, then SIGKILL what is left after `timeout`."""
    groups = []
    for rec in records:
        if alive(rec):
            groups.append(rec["pid"])
        elif group_members(rec["pid"]) and _stat(rec["pid"]) is None:
            groups.append(rec["pid"])  # leader gone, its children (encoders) still there
    for g in groups:
        try:
            os.killpg(g, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and any(group_members(g) for g in groups):
        time.sleep(0.05)
    for g in groups:
        if group_members(g):
            try:
                os.killpg(g, signal.SIGKILL)
            except ProcessLookupError:
                pass
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline and any(group_members(g) for g in groups):
        time.sleep(0.05)
    return [g for g in groups if group_members(g)]
