#!/usr/bin/env python3
"""How fast the running program takes a burst from a serial line.

Starts the program on a pseudo-terminal (settings in a temporary folder naming the slave, the
given monitor mode), waits until it holds the port, then writes a burst to the master as fast as
the line takes it and times it until the line is empty again: a pseudo-terminal holds only a few
KiB, so the writer finishes only as fast as the program reads. Prints one line per round and the
median. Between rounds it waits until the receive pump has shown the burst, so that each burst
finds the program's receive ring empty.

Usage: veltrum-burst.py [-k KIB] [-r ROUNDS] [-m MODE] [-w SECS] PROGRAM [ARGS...]
"""
import argparse
import fcntl
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty


def holds(pid, path):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def waiting(fd):
    buf = fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0")
    return int.from_bytes(buf, sys.byteorder)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-k", type=int, default=768, help="burst size in KiB (default 768)")
    ap.add_argument("-r", type=int, default=3, help="rounds (default 3)")
    ap.add_argument("-m", type=int, default=0, help="monitor mode 0..4 (default 0)")
    ap.add_argument("-w", type=float, default=0, help="seconds between rounds (default: the pump's time)")
    ap.add_argument("program", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    if not a.program:
        ap.error("no program given")

    master, slave = os.openpty()
    for fd in (master, slave):
        tty.setraw(fd)
    path = os.ttyname(slave)
    home = tempfile.mkdtemp(prefix="burst.")
    os.makedirs(f"{home}/config/Jov")
    with open(f"{home}/config/Jov/veltrum.INI", "w") as f:
        f.write(f"[Verbindung]\nCOM={path}\n[Kontroll]\nMonitor={a.m}\n")
    env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    proc = subprocess.Popen(a.program, env=env, stdin=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 20
        while not holds(proc.pid, path):
            if proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("burst: the program did not open " + path)
            time.sleep(0.05)
        time.sleep(1.0)
        size = a.k * 1024
        burst = bytes((i * 7 + i // 251) & 0xFF for i in range(size))
        pump_s = a.w or size / 102400 + 1.5  # the pump shows about 100 KB a second
        rates = []
        for r in range(a.r):
            t0 = time.monotonic()
            view = memoryview(burst)
            while view:
                n = os.write(master, view[:65536])
                view = view[n:]
            t1 = time.monotonic()
            while waiting(slave):
                time.sleep(0.0002)
            t2 = time.monotonic()
            mbps = size / (t2 - t0) / 1e6
            rates.append(mbps)
            print(f"round {r + 1}: {a.k} KiB taken in {(t2 - t0) * 1000:.1f} ms "
                  f"(writes done after {(t1 - t0) * 1000:.1f} ms): {mbps:.1f} MB/s", flush=True)
            if proc.poll() is not None:
                sys.exit("burst: the program ended")
            if r + 1 < a.r:
                time.sleep(pump_s)
        print(f"median: {statistics.median(rates):.1f} MB/s over {a.r} rounds")
    finally:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        os.close(master)
        os.close(slave)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
