#!/usr/bin/env python3
"""What recording a session in the history adds to a run: runs fragtally on one log without
`--history` and with it, in turns (A B A B ...), and prints the CPU time (user + system, of the
program alone) of each, their medians and the median of the ratios pair by pair.

    bench/history_cost.py [--runs N] [--into new|held] FRAGTALLY LOG [BASELINE]

Each run writes its report to a file and its progress to the null device, as the benchmark's
runs do. With `--into new` (the default) every recording makes a new history; with `held` it goes
into a history that holds one other session already, as a player's second game does. The history
is put back before each run, and the files written go to the disk, outside the timing. With BASELINE, a second fragtally is timed the
same way in the same turns, so that two programs compare in one sitting.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile


def cpu_seconds(command, folder):
    """Runs a command in a folder and returns its user + system time, in seconds."""
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(command, cwd=folder, stdout=null, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        errors = process.stderr.read()
        process.stderr.close()
    # A normal run ends with status 1; recording says what it did in one line.
    told = errors.startswith(b"fragtally: ") and errors.count(b"\n") == 1 and b"history" in errors
    if os.waitstatus_to_exitcode(status) != 1 or (errors and not told):
        sys.exit("history_cost: %s failed: %s" % (" ".join(command), errors.decode(errors="replace")))
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=21, help="pairs of runs (default 21)")
    parser.add_argument("--into", choices=("new", "held"), default="new")
    parser.add_argument("fragtally")
    parser.add_argument("log")
    parser.add_argument("baseline", nargs="?")
    args = parser.parse_args()

    folder = pathlib.Path(tempfile.mkdtemp(prefix="history-cost-"))
    try:
        log = folder / "qconsole.log"
        shutil.copyfile(args.log, log)
        held = folder / "held.db"
        if args.into == "held":
            other = folder / "other.log"
            other.write_bytes(b"logfile opened on Fri Dec 11 21:04:05 2026\n"
                              b"Ann was railed by Bob\nExit: fraglimit hit.\n")
            cpu_seconds([os.path.abspath(args.fragtally), "-q", "--history", str(held),
                         str(other)], folder)
        programs = [("", os.path.abspath(args.fragtally))]
        if args.baseline:
            programs.append(("baseline ", os.path.abspath(args.baseline)))
        cases = []
        for label, program in programs:
            cases.append((label + "without --history", [program, "-o", "r.txt", "qconsole.log"]))
            cases.append((label + "with --history",
                          [program, "-o", "r.txt", "--history", "h.db", "qconsole.log"]))
        times = [[] for _ in cases]
        for _ in range(args.runs):
            for case, (_, command) in enumerate(cases):
                history = folder / "h.db"
                if history.exists():
                    history.unlink()
                if args.into == "held":
                    shutil.copyfile(held, history)
                # The files written before, the copied history among them, go to the disk
                # outside the timing: a history on a player's disk is there already.
                os.sync()
                times[case].append(cpu_seconds(command, folder))
        for case, (name, _) in enumerate(cases):
            print("%-34s median %7.2f ms   min %7.2f   max %7.2f" % (
                name, 1000 * statistics.median(times[case]), 1000 * min(times[case]),
                1000 * max(times[case])))
        for without in range(0, len(cases), 2):
            ratios = [b / a for a, b in zip(times[without], times[without + 1])]
            print("%-34s medians %.3f   pair by pair: median %.3f (%.2f to %.2f)" % (
                cases[without + 1][0] + " / without",
                statistics.median(times[without + 1]) / statistics.median(times[without]),
                statistics.median(ratios), min(ratios), max(ratios)))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
