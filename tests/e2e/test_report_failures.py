"""A report that cannot be written: one line on standard error, status 2, no half-written
report and no temporary file left behind, any earlier report kept as it was."""

import os
import pathlib
import resource
import signal
import stat
import tempfile
import threading
import unittest

from harness import DATA, REPORT, progress, run_in_new_folder, run_program, windows_skip

LOG = (DATA / "server-derived.qconsole.log").read_bytes()
LINES = LOG.count(b"\n")


class ReportFailures(unittest.TestCase):
    def check_failed_run(self, run, reason, files):
        self.assertEqual(run.status, 2)
        self.assertEqual(run.stdout, progress(LINES))
        self.assertEqual(run.stderr, b"fragtally: cannot write qconsole.txt: " + reason + b"\n")
        self.assertEqual(run.files, files)  # no temporary file is left

    def test_a_folder_named_like_the_report(self):
        def make_folder(folder):
            (folder / REPORT).mkdir()

        run = run_in_new_folder(LOG, make_folder)
        self.check_failed_run(run, b"Is a directory", ["qconsole.log", "qconsole.txt"])
        self.assertIsNone(run.report)  # still the folder

    @windows_skip("a file-size limit is set the POSIX way")
    def test_a_write_cut_off_by_a_file_size_limit(self):
        # The report of this log is about 6 kB; the limit stops its writing after 1 kB. The
        # program itself keeps the limit's signal from killing it.
        earlier = b"the report of an earlier run\n"

        def put_earlier_report(folder):
            (folder / REPORT).write_bytes(earlier)

        for ignored_by_caller in (True, False):
            with self.subTest(ignored_by_caller=ignored_by_caller):

                def limit_file_size():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))
                    handling = signal.SIG_IGN if ignored_by_caller else signal.SIG_DFL
                    signal.signal(signal.SIGXFSZ, handling)

                run = run_in_new_folder(LOG, put_earlier_report, preexec_fn=limit_file_size)
                self.check_failed_run(run, b"File too large", ["qconsole.log", "qconsole.txt"])
                self.assertEqual(run.report, earlier)


class SpecialTargets(unittest.TestCase):
    @windows_skip("mkfifo")
    def test_a_fifo_is_written_to_not_replaced(self):
        # A reader waits on the FIFO: it gets the report whole, the same as a regular file's,
        # and the FIFO stays a FIFO.
        for extension in (".json", ".txt", ".html"):
            with self.subTest(extension), tempfile.TemporaryDirectory(
                    prefix="fragtally-") as folder:
                folder = pathlib.Path(folder)
                (folder / "qconsole.log").write_bytes(LOG)
                fifo = folder / ("out" + extension)
                os.mkfifo(fifo)
                got = []

                def read():
                    with open(fifo, "rb") as reader:
                        got.append(reader.read())

                reader = threading.Thread(target=read, daemon=True)
                reader.start()
                run = run_program(folder, ["-q", "-o", fifo.name, "-o", "n" + extension,
                                           "qconsole.log"], timeout=60)
                reader.join(timeout=60)
                self.assertEqual((run.status, run.stderr), (1, b""))
                self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
                self.assertEqual(run.files, sorted(["qconsole.log", fifo.name, "n" + extension]))
                self.assertEqual(got, [(folder / ("n" + extension)).read_bytes()])

if __name__ == "__main__":
    unittest.main()
