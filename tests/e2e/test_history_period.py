"""A history's reports say what they cover: the period asked with --since and --until and the
days the first and last session covered began, on the page, in the JSON report and in the text
report's header; a log's reports say nothing of it."""

import json
import pathlib
import tempfile
import unittest

from harness import run_program

DAYS = [b"Mon Nov 30 23:59:59 2026", b"Fri Dec 11 21:04:05 2026", b"Sat Dec 12 10:00:00 2026"]
GAME = b"Bob was railed by Ann\nfraglimit hit\n"


class HistoryPeriod(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="fragtally-")
        cls.path = pathlib.Path(cls.folder.name)
        for i, day in enumerate(DAYS):
            name = "%d.log" % i
            (cls.path / name).write_bytes(b"logfile opened on " + day + b"\n" + GAME * (i + 1))
            run = run_program(cls.path, ["-q", "--history", "h.db", "-o", "%d.txt" % i, name])
            assert run.status == 1, run.stderr

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_each_report_gives_the_period(self):
        # options, asked, sessions, first and last day, the page's period
        cases = [
            ([], "every session", 3, "2026-11-30", "2026-12-12",
             "2026-11-30 to 2026-12-12 (asked: every session)"),
            (["--since", "2026-12-01"], "--since 2026-12-01", 2, "2026-12-11", "2026-12-12",
             "2026-12-11 to 2026-12-12 (asked: --since 2026-12-01)"),
            (["--since", "2026-12-01", "--until", "2026-12-11"],
             "--since 2026-12-01 --until 2026-12-11", 1, "2026-12-11", "2026-12-11",
             "2026-12-11 (asked: --since 2026-12-01 --until 2026-12-11)"),
            (["--until", "2026-12-11"], "--until 2026-12-11", 2, "2026-11-30", "2026-12-11",
             "2026-11-30 to 2026-12-11 (asked: --until 2026-12-11)"),
        ]
        for options, asked, sessions, first, last, shown in cases:
            with self.subTest(asked):
                run = run_program(self.path, ["-q", "--history", "h.db", "--from-history",
                                              *options, "-o", "r.json", "-o", "r.html", "-o",
                                              "r.txt"])
                self.assertEqual(run.status, 1, run.stderr)
                history = json.loads((self.path / "r.json").read_bytes())["history"]
                self.assertEqual(history["sessions"], sessions)
                self.assertEqual(
                    {k: history[k] for k in ("since", "until", "first_session", "last_session")},
                    {"since": options[options.index("--since") + 1] if "--since" in options
                     else None,
                     "until": options[options.index("--until") + 1] if "--until" in options
                     else None,
                     "first_session": first, "last_session": last})
                page = (self.path / "r.html").read_text("utf-8")
                days_shown, asked_shown = shown[:-1].split(" (asked: ")
                options_shown = '</span> <span class="nw">'.join(
                    "--" + part if i else part for i, part in enumerate(asked_shown.split(" --")))
                self.assertIn('<dt>Period</dt><dd>%s <small>(asked: <span class="nw">%s</span>)'
                              '</small></dd>' % (days_shown, options_shown), page)
                header = (self.path / "r.txt").read_bytes().replace(b"\r\n", b"\n").split(b"=====")[0]
                days = first if first == last else "%s to %s" % (first, last)
                self.assertIn(("\nFrom the history h.db\nSessions: %d, begun %s\nAsked   : %s\n"
                               % (sessions, days, asked)).encode(), header)

    def test_a_logs_reports_give_no_period(self):
        run = run_program(self.path, ["-q", "-o", "l.json", "-o", "l.html", "-o", "l.txt",
                                      "1.log"])
        self.assertEqual(run.status, 1, run.stderr)
        self.assertNotIn("history", json.loads((self.path / "l.json").read_bytes()))
        self.assertNotIn("<dt>Period</dt>", (self.path / "l.html").read_text("utf-8"))
        self.assertNotIn(b"From the history", (self.path / "l.txt").read_bytes())
        # The text report's header is the same as a run without arguments writes.
        self.assertEqual((self.path / "l.txt").read_bytes(), (self.path / "1.txt").read_bytes())


if __name__ == "__main__":
    unittest.main()
