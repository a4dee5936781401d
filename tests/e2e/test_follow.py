"""--follow: a writer appends to a log while the program follows it. The reports written
meanwhile and at the stop are compared with the plain model of the rules
(tests/data/derive_report.py) over the lines written so far, never with the program's own
output. Every wait polls for its condition with a deadline."""

import io
import os
import pathlib
import random
import re
import shutil
import signal
import sqlite3
import stat
import subprocess
import tempfile
import threading
import time
import unittest
from contextlib import redirect_stderr

from harness import (DATA, LOG, PROGRAM, RUNNER, TEXT_LINE_END, WINDOWS_PROGRAM,
                     load_derive_report, windows_skip)

derive_report = load_derive_report()

SERVER_LOG = (DATA / "server-derived.qconsole.log").read_bytes()
PEAK_RSS = os.environ.get("FRAGTALLY_PEAK_RSS", "")
# The driver of Windows console events, which the Windows build makes beside the program.
CONSOLE_EVENTS = os.environ.get("FRAGTALLY_CONSOLE_EVENTS") or (
    str(pathlib.Path(PROGRAM).with_name("console_events.exe")) if WINDOWS_PROGRAM else "")
# The long append of the memory test, in MiB (1024 by hand: it takes minutes under wine).
LONG_APPEND_MIB = int(os.environ.get("FRAGTALLY_LONG_APPEND_MIB", "256"))
SANITIZED = os.environ.get("FRAGTALLY_SANITIZED", "") == "1"
LIVE = re.compile(rb'<meta http-equiv="refresh" content="(\d+)">')
# A round end reaches the reports within 2 s; the margin is for a loaded machine (and wine).
REPORT_WAIT = 10 if RUNNER else 6


def whole_lines(data):
    """The bytes of data up to its last line feed: what a followed log has counted."""
    return data[: data.rfind(b"\n") + 1]


def expected_report(data):
    tally = derive_report.Tally()
    with redirect_stderr(io.StringIO()):
        tally.read(data)
    return derive_report.report(tally)


def normal_report(data, rules):
    """The text report of a normal run over data under the given rules."""
    with tempfile.TemporaryDirectory(prefix="fragtally-") as folder:
        (pathlib.Path(folder) / LOG).write_bytes(data)
        subprocess.run(RUNNER + [PROGRAM, "-q", "--rules", rules, "-o", "n.txt", LOG],
                       cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                       check=False)
        data = (pathlib.Path(folder) / "n.txt").read_bytes()
        return data.replace(b"\r\n", b"\n") if RUNNER else data


def first_lines_through(data, count):
    """The bytes of data's first count lines."""
    at = 0
    for _ in range(count):
        at = data.index(b"\n", at) + 1
    return data[:at]


def model_session(data):
    """What the history must hold of a session of data, by the model: its lines, its round
    ends, and each player's counters other than 0, by name."""
    tally = derive_report.Tally()
    with redirect_stderr(io.StringIO()):
        tally.read(data)
    counters = {(name, key): count for name, row in tally.rows.items()
                for key, count in row.items() if count}
    return tally.lines, tally.rounds, counters


def recorded_sessions(history):
    """Each session of a history, in order of start: its start, log bytes, and what
    model_session gives of a log."""
    with sqlite3.connect(history) as db:
        sessions = db.execute("SELECT id, started, log_bytes, lines, round_ends FROM sessions "
                              "ORDER BY started").fetchall()
        found = []
        for session, started, log_bytes, lines, round_ends in sessions:
            counters = dict(((bytes(name), key), count) for name, key, count in db.execute(
                "SELECT p.name, c.counter, c.count FROM session_counters c "
                "JOIN players p ON p.id = c.player WHERE c.session = ?", (session,)))
            found.append((started, log_bytes, (lines, round_ends, counters)))
        return found


def wait_for(condition, seconds, what):
    """Polls condition until it holds; fails the test with what after the given seconds."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("not within %s s: %s" % (seconds, what))
        time.sleep(0.02)


def assert_each_report_whole(test, follower, names, before, crlf=False):
    """After a second stop request: no temporary file is left, and each report is the live one
    it was before or the final one that a normal run over the log writes, never a part. With
    crlf, the normal run's line ends are read as the live reports hold them."""
    test.assertEqual(sorted(p.name for p in follower.folder.iterdir()), sorted([LOG, *names]))
    after = {name: follower.report(name) for name in names}
    subprocess.run(RUNNER + [PROGRAM, "-q", "-o", "n.txt", "-o", "n.html", "-o", "n.json", LOG],
                   cwd=follower.folder, stdin=subprocess.DEVNULL, capture_output=True,
                   timeout=60, check=False)
    for name in names:
        final = (follower.folder / ("n" + name[4:])).read_bytes()
        if crlf:
            final = final.replace(b"\r\n", b"\n")
        test.assertIn(after[name], [before[name], final], name)
    print("\n  reports kept live: %d of 3" % sum(after[n] == before[n] for n in names))


class Follower:
    """The program following qconsole.log in a folder of its own, with the text report, the page
    and the JSON report; stderr is kept in a file outside the folder."""

    def __init__(self, args=(), log=b"", rules="classic", launcher=(), stdin=subprocess.DEVNULL,
                 prepare=None):
        self.scratch = tempfile.TemporaryDirectory(prefix="fragtally-")
        self.root = pathlib.Path(self.scratch.name)
        self.folder = self.root / "game"
        self.folder.mkdir()
        if prepare is not None:
            prepare(self.folder)
        self.log = self.folder / LOG
        if log is not None:
            self.log.write_bytes(log)
        self.err_path = self.root / "stderr"
        self.err = open(self.err_path, "wb")
        env = dict(os.environ, LC_ALL="C.UTF-8") if RUNNER else None
        self.child = subprocess.Popen(
            RUNNER + [*launcher, PROGRAM, "-f", "-q", "--rules", rules, "-o", "live.txt", "-o",
                      "live.html", "-o", "live.json", *args, LOG],
            cwd=self.folder,
            stdin=stdin,
            stdout=subprocess.PIPE if launcher else subprocess.DEVNULL,
            stderr=self.err,
            env=env,
        )

    def report(self, name="live.txt"):
        path = self.folder / name
        try:
            data = path.read_bytes()
        except FileNotFoundError:
            return None
        return data.replace(b"\r\n", b"\n") if RUNNER else data

    def stderr(self):
        return self.err_path.read_bytes()

    def append(self, data):
        with open(self.log, "ab") as log:
            log.write(data)

    def wait_for_report(self, data, seconds=REPORT_WAIT, rules="classic"):
        """Waits until the text report is the model's of data (under the full rules, a normal
        run's); returns the seconds it took."""
        start = time.monotonic()
        want = expected_report(data) if rules == "classic" else normal_report(data, rules)
        wait_for(lambda: self.report() == want, seconds,
                 "the report of %d lines" % data.count(b"\n"))
        return time.monotonic() - start

    def stop(self, how=None):
        """Sends the stop and returns the exit status. Wine turns SIGINT into the Ctrl-C of a
        Windows console, and ends the program at once on SIGTERM."""
        if how is None:
            how = signal.SIGINT if RUNNER else signal.SIGTERM
        self.child.send_signal(how)
        return self.child.wait(timeout=60)

    def close(self):
        if self.child.poll() is None:
            self.child.kill()
            self.child.wait()
        for pipe in (self.child.stdin, self.child.stdout):
            if pipe:
                pipe.close()
        self.err.close()
        self.scratch.cleanup()


@unittest.skipUnless(PROGRAM, "FRAGTALLY is not set")
class Follow(unittest.TestCase):
    def follower(self, **kwargs):
        follower = Follower(**kwargs)
        self.addCleanup(follower.close)
        return follower

    def test_pieces_split_anywhere_count_each_line_once(self):
        # The log in pieces of 1 to 700 bytes, cut anywhere; the reports are those of the whole
        # lines written so far, whatever the pieces.
        follower = self.follower()
        pieces = random.Random(25)
        written = 0
        checked_at = 0
        while written < len(SERVER_LOG):
            size = pieces.randint(1, 700)
            follower.append(SERVER_LOG[written : written + size])
            written += size
            if written - checked_at > 15000:
                follower.wait_for_report(whole_lines(SERVER_LOG[:written]))
                checked_at = written
            time.sleep(0.002)
        follower.wait_for_report(SERVER_LOG)
        self.assertEqual(follower.stderr(), b"")

    def test_a_round_end_reaches_every_report(self):
        # Up to the line before the first round end, then the round end alone.
        before = first_lines_through(SERVER_LOG, 139)
        through = first_lines_through(SERVER_LOG, 140)
        self.assertIn(b"hit the fraglimit", through[len(before) :])
        follower = self.follower(log=before)
        follower.wait_for_report(before)
        follower.append(through[len(before) :])
        took = follower.wait_for_report(through, seconds=2.5 if not RUNNER else REPORT_WAIT)
        # Under wine a report renamed over another is missing for a moment, so each is waited
        # for; on Linux the rename replaces it at once.
        page = wait_for(lambda: follower.report("live.html"), REPORT_WAIT, "the page")
        self.assertEqual(LIVE.search(page).group(1), b"5")
        self.assertIn(b"Live: the log is being followed. Written at ", page)
        # The round the line ended, in the JSON report, written after the text report.
        wait_for(lambda: (follower.report("live.json") or b"").count(b'"ended":true') == 1,
                 REPORT_WAIT, "the JSON report's ended round")
        print("\n  round end to report: %.3f s" % took)

    def test_obituaries_without_a_round_end_come_within_2_s(self):
        data = first_lines_through(SERVER_LOG, 100)
        follower = self.follower(log=data)
        follower.wait_for_report(data)
        more = first_lines_through(SERVER_LOG, 130)
        self.assertNotIn(b"fraglimit", more[len(data) :])
        self.assertNotEqual(expected_report(more), expected_report(data))
        follower.append(more[len(data) :])
        follower.wait_for_report(more, seconds=2 + 1.5 if not RUNNER else REPORT_WAIT)

    def test_stop_requests_write_the_final_reports_and_end_with_status_1(self):
        # The last line has no line feed: it waits while following, and counts at the stop,
        # as in a normal run. The final page does not reload itself.
        whole = first_lines_through(SERVER_LOG, 300)
        last = b"Zeh^7 was railed by Isgalamido^7"
        stops = [("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT), ("SIGHUP", signal.SIGHUP)]
        # Under wine only SIGINT reaches the program as a stop request (its Ctrl-C).
        for name, how in stops if not RUNNER else stops[1:2]:
            with self.subTest(name):
                follower = self.follower(log=whole + last)
                follower.wait_for_report(whole)
                # The page is written after the text report, and is renamed into place a moment
                # later, which under wine leaves a short gap.
                wait_for(lambda: LIVE.search(follower.report("live.html") or b"") is not None,
                         REPORT_WAIT, "the live page")
                status = follower.stop(how)
                self.assertEqual(status, 1)
                self.assertEqual(follower.report(), expected_report(whole + last))
                page = follower.report("live.html")
                self.assertIsNone(LIVE.search(page))
                self.assertNotIn(b"Live:", page)
                self.assertEqual(sorted(p.name for p in follower.folder.iterdir()),
                                 sorted([LOG, "live.html", "live.json", "live.txt"]))
                # The final reports are a normal run's of the same log, byte for byte.
                normal = subprocess.run(
                    RUNNER + [PROGRAM, "-q", "-o", "n.txt", "-o", "n.html", "-o", "n.json", LOG],
                    cwd=follower.folder, stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=60, check=False)
                self.assertEqual(normal.returncode, 1)
                for kind in ("txt", "html", "json"):
                    self.assertEqual((follower.folder / ("live." + kind)).read_bytes(),
                                     (follower.folder / ("n." + kind)).read_bytes(), kind)
                self.assertEqual(follower.stderr(), b"")

    @windows_skip("wine ends the program at once on SIGTERM; console_events sends two Ctrl-Breaks")
    def test_a_second_stop_request_ends_at_once_with_each_report_whole(self):
        # Two signals of different kinds, so that neither is merged into the other (and not
        # SIGINT, which a shell's background job ignores): the first asks for the final
        # reports, the second ends the program with status 2, most often before it writes
        # any. Some may be written by then: each report is then the live one or the final one,
        # never a part, and no temporary file is left.
        data = first_lines_through(SERVER_LOG, 300)
        follower = self.follower(log=data)
        follower.wait_for_report(data)
        names = ("live.txt", "live.html", "live.json")
        wait_for(lambda: LIVE.search(follower.report("live.html") or b"") is not None
                 and (follower.report("live.json") or b"").endswith(b"}\n"),
                 REPORT_WAIT, "the live page and JSON report")
        before = {name: follower.report(name) for name in names}
        # Both signals wait while the program is stopped, so that it takes the second before it
        # can finish what the first asked for: on a busy machine it wrote the final reports and
        # ended with status 1 between two kill calls.
        pid = follower.child.pid
        os.kill(pid, signal.SIGSTOP)
        stat = pathlib.Path("/proc/%d/stat" % pid)
        wait_for(lambda: stat.read_text().rsplit(")", 1)[1].split()[0] == "T", REPORT_WAIT,
                 "the program stopped")
        os.kill(pid, signal.SIGTERM)
        os.kill(pid, signal.SIGHUP)
        os.kill(pid, signal.SIGCONT)
        self.assertEqual(follower.child.wait(timeout=60), 2)
        assert_each_report_whole(self, follower, names, before)

    def test_a_report_folder_that_goes_away_is_tried_again_at_each_write(self):
        # After the first writes, the folder of one report is removed or made read-only: the
        # failure is said once, the other reports and the history go on, the report is tried
        # again at each write and comes back with its folder; at the stop it is written, or
        # the run ends with status 2. Never a crash, never a temporary file left.
        rounds = [first_lines_through(SERVER_LOG, n) for n in (140, 342, 438, 1129)]
        cases = [("removed", True), ("removed", False)]
        if not RUNNER and os.geteuid() != 0:
            cases += [("read-only", True), ("read-only", False)]
        for how, restored in cases:
            for rules in ("classic", "full"):
                with self.subTest(how=how, restored=restored, rules=rules):
                    follower = self.follower(
                        log=rounds[0], rules=rules, prepare=lambda f: (f / "out").mkdir(),
                        args=["--history", "../h.db", "-o", "out/r.json"])
                    out = follower.folder / "out"
                    follower.wait_for_report(rounds[0], rules=rules)
                    wait_for(lambda: (out / "r.json").is_file(), REPORT_WAIT, "out/r.json")
                    if how == "removed":
                        shutil.rmtree(out)
                    else:
                        out.chmod(0o500)
                        self.addCleanup(out.chmod, 0o700)
                    for before, data in zip(rounds, rounds[1:3]):
                        follower.append(data[len(before):])
                        follower.wait_for_report(data, rules=rules)
                        self.assertIsNone(follower.child.poll())
                    said = follower.stderr().replace(b"\r\n", b"\n")
                    self.assertEqual(said.count(b"\n"), 1, said)
                    self.assertRegex(said, rb"^fragtally: cannot (create|write) out/r\.json: ")
                    if restored:
                        if how == "removed":
                            out.mkdir()
                        else:
                            out.chmod(0o700)
                        follower.append(rounds[3][len(rounds[2]):])
                        follower.wait_for_report(rounds[3], rules=rules)
                        wait_for(lambda: (out / "r.json").is_file(), REPORT_WAIT, "r.json again")
                    status = follower.stop()
                    self.assertEqual(status, 1 if restored else 2, follower.stderr())
                    whole = rounds[3] if restored else rounds[2]
                    self.assertEqual(follower.report(), normal_report(whole, rules))
                    if restored:
                        self.assertEqual((out / "r.json").read_bytes(),
                                         (follower.folder / "live.json").read_bytes())
                        self.assertEqual(sorted(p.name for p in out.iterdir()), ["r.json"])
                    else:
                        self.assertEqual(follower.stderr().count(b"out/r.json"), 2)
                        if how == "read-only":
                            self.assertEqual(list(out.iterdir()), [])
                    self.assertEqual(sorted(p.name for p in follower.folder.iterdir()),
                                     sorted([LOG, "live.html", "live.json", "live.txt", "out"]
                                            if restored or how == "read-only" else
                                            [LOG, "live.html", "live.json", "live.txt"]))

    def test_a_stop_with_an_unfinished_last_line_leaves_the_history_as_the_report(self):
        # Three kills, a round end, two kills and a whole obituary without its line feed: the
        # round end records the session while the last line waits; the stop counts it. The
        # history must then give the final report's counts, and so after a later normal run
        # of the same log, as it does after a recording interrupted by a kill.
        kill = b"Bob^7 was railed by Sam^7\n"
        game = kill * 3 + b"Sam^7 hit the fraglimit.\n" + kill * 2
        last = kill[:-1]
        for rules in ("classic", "full"):
            for how in ("stop", "kill"):
                with self.subTest(rules=rules, how=how):
                    follower = self.follower(log=game + last, rules=rules,
                                             args=["--history", "../h.db"])
                    follower.wait_for_report(game, rules=rules)
                    if how == "stop":
                        self.assertEqual(follower.stop(), 1, follower.stderr())
                        self.assertEqual(follower.report(), normal_report(game + last, rules))
                    else:
                        follower.child.kill()
                        follower.child.wait(timeout=60)
                    history = follower.root / "h.db"
                    with sqlite3.connect(history) as db:
                        self.assertEqual(db.execute("SELECT log_bytes FROM sessions").fetchall(),
                                         [(len(game + last) if how == "stop" else len(game),)])

                    def from_history():
                        done = subprocess.run(
                            RUNNER + [PROGRAM, "-q", "--rules", rules, "--history", "../h.db",
                                      "--from-history", "-o", "h.txt"],
                            cwd=follower.folder, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=60, check=False)
                        self.assertEqual(done.returncode, 1, done.stderr)
                        data = (follower.folder / "h.txt").read_bytes()
                        data = data.replace(b"\r\n", b"\n") if RUNNER else data
                        # The lines that say which sessions a history's report covers.
                        return re.sub(rb"From the history [^\n]*\nSessions: [^\n]*\n"
                                      rb"Asked   : [^\n]*\n\n", b"", data, count=1)

                    self.assertEqual(from_history(), normal_report(
                        game + last if how == "stop" else game, rules))
                    again = subprocess.run(
                        RUNNER + [PROGRAM, "-q", "--rules", rules, "--history", "../h.db",
                                  "-o", "n.txt", LOG],
                        cwd=follower.folder, stdin=subprocess.DEVNULL, capture_output=True,
                        timeout=60, check=False)
                    self.assertEqual(again.returncode, 1, again.stderr)
                    self.assertEqual(from_history(), normal_report(game + last, rules))
                    with sqlite3.connect(history) as db:
                        self.assertEqual(db.execute("SELECT count(*) FROM sessions").fetchone(),
                                         (1,))

    @windows_skip("SIGSTOP and /proc")
    def test_a_stop_during_the_first_read_ends_it_at_the_next_read(self):
        # 10,000 rounds to read at the start, the stop there as the read begins or a quarter
        # in: the read ends before its next read of the file, and the final reports come next,
        # with no live ones before them, of the whole lines read; the history says the same,
        # and a later run of the log replaces the session.
        lines = random.Random(9)
        game = b"".join(
            b"".join(b"Player%02d^7 was railed by Player%02d^7\n" % (lines.randrange(16),
                                                                   lines.randrange(16))
                     for _ in range(12)) + b"Player01^7 hit the fraglimit.\nchat: gg\n"
            for _ in range(10000))
        for stop_at in (0, len(game) // 4):
            with self.subTest(stop_at=stop_at), \
                    tempfile.TemporaryDirectory(prefix="fragtally-") as folder:
                self.stop_during_the_first_read(pathlib.Path(folder), game, stop_at)

    def stop_during_the_first_read(self, folder, game, stop_at):
        (folder / LOG).write_bytes(game)
        args = ["-q", "--rules", "full", "-o", "f.txt", "-o", "f.html", "--history", "h.db", LOG]
        child = subprocess.Popen([PROGRAM, "-f", *args], cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            fds = pathlib.Path("/proc/%d/fd" % child.pid)

            def log_read():
                """Where the log's descriptor stands once the first read has begun (the log is
                open and stop requests wait for the final reports), or None."""
                targets = {}
                for fd in fds.iterdir():
                    try:
                        targets[os.readlink(fd)] = fd.name
                    except OSError:
                        pass
                if (str(folder / LOG) not in targets
                        or not any(t.startswith("pipe:") for t in targets)):
                    return None
                info = pathlib.Path("/proc/%d/fdinfo/%s" % (child.pid, targets[str(folder / LOG)]))
                return int(info.read_text().split()[1])

            wait_for(lambda: log_read() is not None and log_read() >= stop_at, REPORT_WAIT,
                     "the first read at byte %d" % stop_at)
            # The stop comes while the program is stopped, so it finds the read where it was.
            os.kill(child.pid, signal.SIGSTOP)
            stat = pathlib.Path("/proc/%d/stat" % child.pid)
            wait_for(lambda: stat.read_text().rsplit(")", 1)[1].split()[0] == "T",
                     REPORT_WAIT, "the program stopped")
            read_at_stop = log_read()
            os.kill(child.pid, signal.SIGTERM)
            stopped = time.monotonic()
            os.kill(child.pid, signal.SIGCONT)
            # Each write of a report is a new file renamed into place: one inode each.
            inodes = set()
            while child.poll() is None:
                try:
                    inodes.add(os.stat(folder / "f.html").st_ino)
                except FileNotFoundError:
                    pass
                time.sleep(0.002)
            took = time.monotonic() - stopped
            inodes.add(os.stat(folder / "f.html").st_ino)
            self.assertEqual(child.wait(), 1, child.stderr.read())
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stderr.close()
        self.assertEqual(len(inodes), 1, "the page was written more than once")
        # What was read at the stop, up to its last line feed, and nothing after.
        [(_, log_bytes, (lines_read, _, _))] = recorded_sessions(folder / "h.db")
        self.assertEqual(log_bytes, len(whole_lines(game[:read_at_stop])),
                         "read %d bytes at the stop" % read_at_stop)
        read = game[:log_bytes]
        self.assertEqual(lines_read, read.count(b"\n"))
        # The final reports are a normal run's over the whole lines read, whose time bounds
        # the final writing's.
        (folder / "read.log").write_bytes(read)
        started = time.monotonic()
        normal = subprocess.run([PROGRAM, "-q", "--rules", "full", "-o", "n.txt", "-o", "n.html",
                                 "read.log"], cwd=folder, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=300, check=False)
        normal_took = time.monotonic() - started
        self.assertEqual(normal.returncode, 1, normal.stderr)
        for name in ("f.txt", "f.html"):
            self.assertEqual((folder / name).read_bytes(),
                             (folder / ("n" + name[1:])).read_bytes().replace(
                                 b"read.log", LOG.encode()), name)
        print("\n  %d of %d bytes read; from the stop to the end %.2f s, a normal run of them "
              "%.2f s" % (len(read), len(game), took, normal_took))
        # A second, and the final writing; the sanitizers slow each step severalfold.
        self.assertLess(took, (3 if SANITIZED else 1) + normal_took)
        # A later run of the whole log replaces the session.
        again = subprocess.run([PROGRAM, "-q", "--rules", "full", "--history", "h.db", "-o",
                                "a.txt", LOG], cwd=folder, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=300, check=False)
        self.assertEqual(again.returncode, 1, again.stderr)
        [(_, log_bytes, (lines_read, _, _))] = recorded_sessions(folder / "h.db")
        self.assertEqual((log_bytes, lines_read), (len(game), game.count(b"\n")))

    def test_the_exit_status_says_whether_the_history_is_whole_at_the_end(self):
        # Another program holds the history for longer than the program waits: a round end's
        # recording fails and says so. Recorded again at the next round end, the session being
        # played is whole and the stop ends with status 1; a finished session (the log emptied
        # meanwhile) that could not be recorded is lost, and the status is 2.
        rounds = [first_lines_through(SERVER_LOG, n) for n in (140, 342, 438)]
        for finished in (False, True):
            with self.subTest(finished=finished):
                follower = self.follower(log=rounds[0], args=["--history", "../h.db"])
                follower.wait_for_report(rounds[0])
                after_round = b"Bob was railed by Sam\n" * 2
                if finished:
                    follower.append(after_round)
                    follower.wait_for_report(rounds[0] + after_round)
                db = sqlite3.connect(follower.root / "h.db", isolation_level=None)
                db.execute("BEGIN EXCLUSIVE")
                try:
                    if finished:
                        with open(follower.log, "r+b") as log:
                            log.truncate(0)
                            log.write(rounds[0][:100])
                    else:
                        follower.append(rounds[1][len(rounds[0]):])
                    wait_for(lambda: b"database is locked" in follower.stderr(), 30,
                             "the failure")
                finally:
                    db.execute("ROLLBACK")
                    db.close()
                if finished:
                    follower.append(rounds[1][100:])
                    whole = rounds[1]
                else:
                    follower.append(rounds[2][len(rounds[1]):])
                    whole = rounds[2]
                follower.wait_for_report(whole)
                self.assertEqual(follower.stop(), 2 if finished else 1, follower.stderr())
                # The session played when the log was emptied keeps what its round end
                # recorded: the lines after it are lost.
                kept = [rounds[0]] if finished else []
                sessions = recorded_sessions(follower.root / "h.db")
                self.assertEqual(sorted(s[1:] for s in sessions),
                                 [(len(d), model_session(d)) for d in kept + [whole]])

    def test_a_truncated_log_starts_a_new_tally(self):
        # The game starts again: the log is cut and written anew from a "logfile opened on"
        # line, shorter than what was read, or already longer by the time it is looked at.
        # Before that, obituaries came after the first session's last round end: the history
        # must keep them, though the log no longer holds them when the session is recorded.
        session_a = b"logfile opened on Fri Dec 11 20:00:00 2026\n" + first_lines_through(
            SERVER_LOG, 350)
        after_last_round = b"Bob was railed by Sam\nSam ate Bob's rocket\nBob was railed by Sam\n"
        played_a = session_a + after_last_round
        self.assertGreater(played_a.rfind(b"\n", 0, -1), played_a.rfind(b"hit the fraglimit"))
        session_b = b"logfile opened on Fri Dec 11 21:30:00 2026\n" + first_lines_through(
            SERVER_LOG, 200)
        longer_b = session_b + SERVER_LOG[len(first_lines_through(SERVER_LOG, 200)) :]
        self.assertGreater(len(longer_b), len(played_a))
        for name, new_log in [("shorter", session_b), ("longer", longer_b)]:
            with self.subTest(name):
                follower = self.follower(log=session_a, args=["--history", "../games.db"])
                follower.wait_for_report(session_a)
                follower.append(after_last_round)
                follower.wait_for_report(played_a)
                with open(follower.log, "r+b") as log:
                    log.truncate(0)
                    log.write(new_log)
                follower.wait_for_report(new_log)
                self.assertEqual(follower.stop(), 1, follower.stderr())
                self.assertEqual(follower.report(), expected_report(new_log))
                # Exactly two sessions, each as the model counts its log: the first with every
                # line read before the truncation, the second as at the stop.
                self.assertEqual(recorded_sessions(follower.root / "games.db"), [
                    ("2026-12-11 20:00:00", len(played_a), model_session(played_a)),
                    ("2026-12-11 21:30:00", len(new_log), model_session(new_log)),
                ])

    def test_a_deleted_log_is_waited_for_and_read_anew(self):
        data = first_lines_through(SERVER_LOG, 200)
        follower = self.follower(log=data)
        follower.wait_for_report(data)
        follower.log.unlink()
        wait_for(lambda: b"waiting for" in follower.stderr(), REPORT_WAIT, "the message")
        again = first_lines_through(SERVER_LOG, 120)
        follower.append(again)
        follower.wait_for_report(again)
        # A log replaced by another file (renamed over it) is read anew too.
        other = first_lines_through(SERVER_LOG, 60)
        (follower.folder / "new.log").write_bytes(other)
        os.replace(follower.folder / "new.log", follower.log)
        follower.wait_for_report(other)
        self.assertEqual(follower.stderr().count(b"\n"), 1, follower.stderr())
        self.assertEqual(follower.stop(), 1)

    @windows_skip("mkfifo")
    def test_a_log_that_is_a_fifo_is_refused(self):
        # A FIFO has no size to follow: it is refused, at the start before any report is made,
        # and when it replaces the log, after the session read so far is recorded. Nothing a
        # writer puts in it is read (and so lost).
        message = (b"fragtally: cannot follow qconsole.log: not a regular file (a FIFO or a "
                   b"device); give the log file itself, or read it without --follow\n")
        follower = self.follower(log=None, prepare=lambda f: os.mkfifo(f / LOG))
        self.assertEqual(follower.child.wait(timeout=REPORT_WAIT), 2)
        self.assertEqual(follower.stderr(), message)
        self.assertEqual(sorted(p.name for p in follower.folder.iterdir()), [LOG])

        data = first_lines_through(SERVER_LOG, 200)
        follower = self.follower(log=data, args=["--history", "../h.db"])
        follower.wait_for_report(data)
        os.mkfifo(follower.folder / "fifo")
        writer = os.open(follower.folder / "fifo", os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, writer)
        more = first_lines_through(SERVER_LOG, 300)[len(data):]
        os.write(writer, more)
        os.replace(follower.folder / "fifo", follower.log)
        self.assertEqual(follower.child.wait(timeout=REPORT_WAIT), 2)
        self.assertEqual(follower.stderr(), message)
        self.assertEqual(os.read(writer, len(more) + 1), more)
        self.assertEqual(recorded_sessions(follower.root / "h.db"),
                         [(None, len(data), model_session(data))])
        self.assertEqual(sorted(p.name for p in follower.folder.iterdir()),
                         sorted([LOG, "live.html", "live.json", "live.txt"]))

    @windows_skip("mkfifo")
    def test_a_report_that_is_a_fifo_gets_the_final_report_only(self):
        # As standard output, a FIFO that a reader waits on gets one report, at the stop: its
        # reader would take each live one as the end.
        got = []

        def prepare(folder):
            os.mkfifo(folder / "out.json")

            def read():
                with open(folder / "out.json", "rb") as reader:
                    got.append(reader.read())

            threading.Thread(target=read, daemon=True).start()

        data = first_lines_through(SERVER_LOG, 342)
        follower = self.follower(log=data, prepare=prepare, args=["-o", "out.json"])
        follower.wait_for_report(data)
        self.assertEqual(got, [])
        self.assertEqual(follower.stop(), 1, follower.stderr())
        wait_for(lambda: got, REPORT_WAIT, "the reader's report")
        self.assertEqual(got, [(follower.folder / "live.json").read_bytes()])
        self.assertTrue(stat.S_ISFIFO(os.stat(follower.folder / "out.json").st_mode))

    def test_a_missing_log_is_waited_for(self):
        follower = self.follower(log=None)
        wait_for(lambda: follower.stderr() != b"", REPORT_WAIT, "the message")
        self.assertEqual(follower.stderr().replace(b"\r\n", b"\n"),
                         b"fragtally: waiting for qconsole.log (No such file or directory): "
                         b"it is read as soon as it is there; Ctrl-C stops\n")
        data = first_lines_through(SERVER_LOG, 150)
        follower.append(data)
        follower.wait_for_report(data)
        self.assertEqual(follower.stop(), 1)

    def test_the_round_limit_stops_as_in_a_normal_run(self):
        # The classic rules stop at the 51st round end, with the notice, wherever it comes.
        game = b"Bob was railed by Sam\nSam ate Bob's rocket\nfraglimit hit\n"
        follower = self.follower(log=game * 30)
        follower.wait_for_report(game * 30)
        follower.append(game * 25)
        self.assertEqual(follower.child.wait(timeout=60), 1)
        self.assertEqual(follower.report(), expected_report(game * 55))
        self.assertIn(b"You seem to have hit that limit. Writing out live.txt, live.html and "
                      b"live.json now and quitting.", follower.stderr())
        self.assertIsNone(LIVE.search(follower.report("live.html")))

    @unittest.skipUnless(PEAK_RSS, "needs the peak_rss launcher (Linux)")
    @unittest.skipIf(SANITIZED, "the sanitizers keep freed memory")
    def test_memory_stays_as_a_normal_run_s_over_a_long_append(self):
        # 256 MiB appended in pieces of 1 MiB, each cut mid-line: the peak is a normal run's.
        # Under wine the peak is that of the Linux process that runs the Windows program, wine
        # and all, measured the same way for both runs.
        block = SERVER_LOG.replace(b"hit the fraglimit", b"hit the limit")
        piece = (block * (2**20 // len(block) + 1))[: 2**20 - 7]
        pieces = LONG_APPEND_MIB
        runner = [shutil.which(RUNNER[0]), *RUNNER[1:]] if RUNNER else []
        env = dict(os.environ, LC_ALL="C.UTF-8") if RUNNER else None
        with tempfile.TemporaryDirectory(prefix="fragtally-") as folder:
            folder = pathlib.Path(folder)
            with open(folder / "whole.log", "wb") as whole:
                for _ in range(pieces):
                    whole.write(piece)
                whole.write(b"\n")
            normal = subprocess.run(
                [PEAK_RSS, str(folder / "normal.rss"), *runner, PROGRAM, "-q", "-o", "n.txt",
                 "whole.log"],
                cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=600,
                check=False, env=env)
            self.assertEqual(normal.returncode, 1, normal.stderr)
            normal_kib = int((folder / "normal.rss").read_text())
            (folder / "whole.log").unlink()
            (folder / LOG).write_bytes(b"")
            launcher = subprocess.Popen(
                [PEAK_RSS, str(folder / "follow.rss"), *runner, PROGRAM, "-f", "-q", "-o",
                 "f.txt", LOG],
                cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, env=env)
            try:
                children = pathlib.Path("/proc/%d/task/%d/children" % (launcher.pid, launcher.pid))
                pid = int(wait_for(lambda: children.read_text().split(), 10, "the program")[0])
                # The program has started following (its first report) before the append.
                wait_for(lambda: (folder / "f.txt").is_file(), REPORT_WAIT, "the first report")
                started = time.monotonic()
                with open(folder / LOG, "ab") as log:
                    for _ in range(pieces):
                        log.write(piece)
                        log.flush()
                        time.sleep(0.005)
                    log.write(b"\n")
                wait_for(lambda: (folder / "f.txt").is_file()
                         and (folder / "f.txt").read_bytes() == (folder / "n.txt").read_bytes(),
                         120 + pieces * 0.5, "the report of the whole append")
                took = time.monotonic() - started
                # The peak so far, without the stop: under wine the stop runs the program's
                # handler on a thread that wine makes then, which adds about 1.2 MiB.
                status = pathlib.Path("/proc/%d/status" % pid).read_bytes()
                before_stop_kib = int(re.search(rb"VmHWM:\s+(\d+) kB", status).group(1))
                # Wine turns SIGINT into the Windows program's Ctrl-C.
                os.kill(pid, signal.SIGINT if RUNNER else signal.SIGTERM)
                self.assertEqual(launcher.wait(timeout=60), 1)
            finally:
                if launcher.poll() is None:
                    launcher.kill()
                    launcher.wait()
                launcher.stderr.close()
            follow_kib = int((folder / "follow.rss").read_text())
        print("\n  %d MiB appended in %.1f s; peak RSS: normal run %d KiB, following %d KiB "
              "(%d KiB before the stop)" % (pieces, took, normal_kib, follow_kib, before_stop_kib))
        self.assertLessEqual(before_stop_kib, normal_kib * 1.1 + 2048)
        self.assertLessEqual(follow_kib, normal_kib * 1.1 + 2048)


@unittest.skipUnless(WINDOWS_PROGRAM and RUNNER, "the Windows program under wine")
class WindowsConsoleEvents(unittest.TestCase):
    """Ctrl-Break and a closed console, sent by tests/windows/console_events.cpp, end a follow
    as Ctrl-C does: the final reports, and status 1. Wine 8 sends neither through the console:
    the driver then runs the system's control routine in the program with the event, and says
    so."""

    def follower(self, event, log, args=()):
        self.assertTrue(pathlib.Path(CONSOLE_EVENTS).is_file(),
                        "%s is missing: the Windows build makes it" % CONSOLE_EVENTS)
        follower = Follower(log=log, args=args, launcher=[CONSOLE_EVENTS, event],
                            stdin=subprocess.PIPE)
        self.addCleanup(follower.close)
        return follower

    def send(self, follower):
        """Has the driver send its event; returns the program's exit status and what the driver
        said on standard error (which the program shares)."""
        follower.child.stdin.write(b"go\n")
        follower.child.stdin.close()
        said = follower.child.stdout.read()
        self.assertEqual(follower.child.wait(timeout=90) != 125, True, follower.stderr())
        match = re.fullmatch(rb"exit (\d+)\r?\n", said)
        self.assertIsNotNone(match, (said, follower.stderr()))
        return int(match.group(1)), follower.stderr()

    def wait_for_live_reports(self, follower, data):
        follower.wait_for_report(data)
        wait_for(lambda: LIVE.search(follower.report("live.html") or b"") is not None,
                 REPORT_WAIT, "the live page")

    def test_ctrl_break_and_a_closed_console_write_the_final_reports(self):
        whole = first_lines_through(SERVER_LOG, 300)
        last = b"Zeh^7 was railed by Isgalamido^7"
        for event in ("break", "close"):
            with self.subTest(event):
                follower = self.follower(event, whole + last)
                self.wait_for_live_reports(follower, whole)
                status, said = self.send(follower)
                print("\n  %s: %s" % (event, said.decode(errors="replace").strip()))
                self.assertEqual(status, 1, said)
                # The last line, without a line feed, counts at the stop; the page is final.
                self.assertEqual(follower.report(), expected_report(whole + last))
                page = follower.report("live.html")
                self.assertIsNone(LIVE.search(page))
                self.assertNotIn(b"Live:", page)
                self.assertEqual(sorted(p.name for p in follower.folder.iterdir()),
                                 sorted([LOG, "live.html", "live.json", "live.txt"]))

    def test_a_second_ctrl_break_ends_at_once_with_each_report_whole(self):
        # The second event comes as soon as the first is handled, after 32 MiB of chat that
        # the final reports must read first (and that, with no obituary in it, writes no live
        # report), and before the session is recorded in the history, last: it ends the
        # program with status 2, most often before it writes any final report. One that comes
        # late may find some written: each report is then the live one or the final one,
        # never a part, and no temporary file is left.
        data = first_lines_through(SERVER_LOG, 300)
        chat = b"Bob: hello\n" * (32 * 2**20 // 11)
        names = ("live.txt", "live.html", "live.json")
        follower = self.follower("break-twice", data, args=["--history", "../games.db"])
        self.wait_for_live_reports(follower, data)
        wait_for(lambda: (follower.report("live.json") or b"").endswith(b"}\n"), REPORT_WAIT,
                 "the live JSON report")
        before = {name: follower.report(name) for name in names}
        follower.append(chat)
        status, said = self.send(follower)
        self.assertEqual(status, 2, said)
        assert_each_report_whole(self, follower, names, before, crlf=True)

if __name__ == "__main__":
    unittest.main()
