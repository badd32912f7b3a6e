#!/usr/bin/env python3
"""Frame times while another program holds the store's write lock.

The game plays the easy levels headless (--autoplay --frame-times) on a store file of its own
while a second process holds a write transaction on that file for HOLD seconds, starting half a
second into the run. Prints the game's frame-time line, what it said about saving, and whether
everything it played landed in the file once the lock was gone.

  bench/store_lock_frames.py [--bin build/flipwall] [--hold 5] [--frames 120000] [--mode IMMEDIATE]

--mode EXCLUSIVE puts the file in rollback mode first, where the lock keeps readers out too.
"""
import argparse
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
parser.add_argument("--bin", default=os.path.join(root, "build", "flipwall"))
parser.add_argument("--hold", type=float, default=5.0, help="seconds the other process holds the lock")
parser.add_argument("--frames", type=int, default=120000, help="frames the game plays (it must outlast the lock)")
parser.add_argument("--mode", default="IMMEDIATE", choices=["IMMEDIATE", "EXCLUSIVE"])
args = parser.parse_args()

with tempfile.TemporaryDirectory(prefix="store-lock-frames-") as folder:
    store = os.path.join(folder, "store.sqlite")
    subprocess.run([args.bin, "--headless", "--store", store, "--set", "gold=1000", "--frames", "2"], check=True,
                   stdout=subprocess.DEVNULL)
    if args.mode == "EXCLUSIVE":
        sqlite3.connect(store).execute("PRAGMA journal_mode=DELETE").close()

    held = {}

    def hold():
        time.sleep(0.5)
        other = sqlite3.connect(store, isolation_level=None, timeout=30)
        other.execute("BEGIN " + args.mode)
        held["from"] = time.monotonic()
        time.sleep(args.hold)
        other.execute("COMMIT")
        held["to"] = time.monotonic()
        other.close()

    holder = threading.Thread(target=hold)
    start = time.monotonic()
    holder.start()
    game = subprocess.run([args.bin, "--headless", "--store", store, "--scene", "1", "--set", "lvl_type=1",
                           "--autoplay", "--frames", str(args.frames), "--frame-times", "--dump-store"],
                          capture_output=True, text=True)
    ended = time.monotonic()
    holder.join()
    if game.returncode != 0:
        sys.exit("the game failed: " + game.stderr)
    times = next((l for l in game.stderr.splitlines() if l.startswith("frame times")), "")
    print(times)
    for line in game.stderr.splitlines():
        if line.startswith(("store:", "progress")):
            print("  said: " + line)
    if ended < held.get("to", ended + 1):
        print("the run ended %.1f s before the lock went: give it more --frames" % (held["to"] - ended))
    played = json.loads(game.stdout.splitlines()[0])
    saved = dict(sqlite3.connect(store).execute("SELECT key, value FROM kv").fetchall())
    print("lock held %.1f s of the run's %.1f s; everything played is in the file: %s"
          % (held["to"] - held["from"], ended - start, "yes" if saved == played else "no"))
    match = re.search(r"max ([0-9.]+) ms", times)
    print("longest frame: %s ms" % (match.group(1) if match else "?"))
