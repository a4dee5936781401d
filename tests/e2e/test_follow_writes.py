"""--follow when a report cannot be written: the run goes on, the report is tried again at the
next write, and the exit status says whether the final reports were written."""

import os
import unittest

from harness import LOG, PROGRAM
from test_follow import REPORT_WAIT, Follower, expected_report, wait_for

ROUND = (b"Ann was railed by Bob\n"
         b"Cy was machinegunned by Ann\n"
         b"fraglimit hit\n")


@unittest.skipUnless(PROGRAM, "FRAGTALLY is not set")
class FailedWrites(unittest.TestCase):
    def test_the_status_says_whether_the_final_reports_were_written(self):
        # The JSON report's name is taken by a folder, so that report cannot be renamed into
        # place: while a round ends (the folder is gone before the stop, so the final reports
        # are all written and the run ends as a normal one), or at the stop (status 2).
        for when in ("a live write", "the final write"):
            with self.subTest(when):
                follower = Follower(log=ROUND)
                self.addCleanup(follower.close)
                follower.wait_for_report(ROUND)
                json_report = follower.folder / "live.json"
                wait_for(lambda: (follower.report("live.json") or b"").endswith(b"}\n"),
                         REPORT_WAIT, "the live JSON report")
                os.remove(json_report)
                json_report.mkdir()
                if when == "a live write":
                    follower.append(ROUND)
                    follower.wait_for_report(ROUND * 2)
                    wait_for(lambda: b"cannot write live.json" in follower.stderr(), REPORT_WAIT,
                             "the failed write said")
                    json_report.rmdir()
                self.assertEqual(follower.stop(), 1 if when == "a live write" else 2)
                self.assertIn(b"cannot write live.json", follower.stderr())
                # The other reports are final: the failure cost nothing but the one report.
                rounds = 2 if when == "a live write" else 1
                self.assertEqual(follower.report(), expected_report(ROUND * rounds))
                self.assertNotIn(b"Live:", follower.report("live.html"))
                self.assertEqual(json_report.is_file(), when == "a live write")
                self.assertEqual(sorted(p.name for p in follower.folder.iterdir()),
                                 sorted([LOG, "live.html", "live.json", "live.txt"]))


if __name__ == "__main__":
    unittest.main()
