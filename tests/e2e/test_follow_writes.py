"""--follow when a report cannot be written for a while: the run goes on, and its exit status
still says that a report was not written."""

import os
import unittest

from harness import LOG, PROGRAM
from test_follow import REPORT_WAIT, Follower, expected_report, wait_for

ROUND = (b"Ann was railed by Bob\n"
         b"Cy was machinegunned by Ann\n"
         b"fraglimit hit\n")


@unittest.skipUnless(PROGRAM, "FRAGTALLY is not set")
class FailedWrites(unittest.TestCase):
    def test_a_live_report_that_was_not_written_ends_with_status_2(self):
        # The JSON report's name is taken by a folder while a round ends, so that report cannot
        # be renamed into place; the folder is gone before the stop, so the final reports are
        # all written. The run still failed to write a report once: status 2.
        follower = Follower(log=ROUND)
        self.addCleanup(follower.close)
        follower.wait_for_report(ROUND)
        json_report = follower.folder / "live.json"
        wait_for(lambda: (follower.report("live.json") or b"").endswith(b"}\n"), REPORT_WAIT,
                 "the live JSON report")
        os.remove(json_report)
        json_report.mkdir()
        follower.append(ROUND)
        follower.wait_for_report(ROUND * 2)
        wait_for(lambda: b"cannot write live.json" in follower.stderr(), REPORT_WAIT,
                 "the failed write said")
        json_report.rmdir()
        self.assertEqual(follower.stop(), 2)
        # The final reports are whole: the failure cost nothing but the one live write.
        self.assertEqual(follower.report(), expected_report(ROUND * 2))
        self.assertTrue(json_report.is_file())
        self.assertEqual(sorted(p.name for p in follower.folder.iterdir()),
                         sorted([LOG, "live.html", "live.json", "live.txt"]))


if __name__ == "__main__":
    unittest.main()
