"""What the classic rules leave out, said by every run given arguments: on standard error (not
with -q), at the top of the page and in the JSON report; a run without arguments says nothing
of it, and the full rules, which count everything, neither."""

import json
import pathlib
import tempfile
import unittest

from harness import run_program

# A clan's names: colour codes and a tag make them longer than the 19 bytes the classic rules
# keep, so that they are cut inside a colour code. Ann's name is whole; Bob's lacks colour.
CLAN = (b"^1[^7FT^1]^5Xaero^272^7 was railed by ^1[^7FT^1]^3Sarge^415^7\n"
        b"^1[^7FT^1]^3Sarge^415^7 was railed by ^2Ann^7\n"
        b"Bob was railed by ^2Ann^7\n"
        b"^2Ann^7 ate ^1[^7FT^1]^5Xaero^272^7's grenade\n"
        b"^2Ann^7 cratered.\n")
PLAIN = b"Bob was railed by Ann\nAnn was railed by Bob\n"
OTHER = b"the game's other obituaries (grenades, BFG, telefrags, falls, \"died\")"


def run(log, args):
    """Runs the program with args over the log in a new folder; the run and the files there."""
    with tempfile.TemporaryDirectory(prefix="fragtally-") as folder:
        path = pathlib.Path(folder)
        (path / "qconsole.log").write_bytes(log)
        result = run_program(folder, args)
        return result, {p.name: p.read_bytes() for p in path.iterdir()}


class LeftOut(unittest.TestCase):
    def test_each_report_says_what_the_classic_rules_leave_out(self):
        # log, rules, quiet, names cut (None: the full rules, which say nothing)
        cases = [
            (CLAN, "classic", False, 2),
            (CLAN, "classic", True, 2),
            (PLAIN, "classic", False, 0),
            (CLAN, "full", False, None),
        ]
        for log, rules, quiet, cut in cases:
            with self.subTest(rules=rules, quiet=quiet, cut=cut):
                args = ["--rules", rules, "-o", "r.html", "-o", "r.json"] + (["-q"] if quiet else [])
                result, files = run(log, args)
                self.assertEqual(result.status, 1, result.stderr)
                doc = json.loads(files["r.json"])
                page = files["r.html"].decode("utf-8")
                if cut is None:
                    self.assertEqual(result.stderr, b"")
                    self.assertNotIn("left_out", doc)
                    self.assertNotIn('id="left-out"', page)
                    continue
                self.assertEqual(doc["left_out"], {"names_cut_in_colour_codes": cut,
                                                   "obituaries_past_player_limit": 0,
                                                   "other_obituaries_counted": False,
                                                   "counted_by": "--rules full"})
                said = b"%d player names were cut inside colour codes" % cut
                if quiet:
                    self.assertEqual(result.stderr, b"")
                else:
                    self.assertIn(OTHER, result.stderr)
                    self.assertIn(b"--rules full counts them", result.stderr)
                    self.assertEqual(said in result.stderr, cut > 0)
                # The notice comes before the summary's figures.
                notice = page.index('id="left-out"')
                self.assertLess(notice, page.index('class="facts"'))
                box = page[notice:page.index("</div>", notice)]
                self.assertIn("<code>--rules full</code>", box)
                self.assertIn("grenades, BFG, telefrags, falls", box)
                self.assertEqual(("%d player names were cut inside colour codes" % cut) in box,
                                 cut > 0)
                self.assertIn("<dt>Not counted: past 100 players</dt><dd>0</dd>", page)

    def test_past_the_hundredth_player(self):
        names = [b"P%d" % i for i in range(102)]
        log = b"".join(b"%s was railed by %s\n" % (names[i + 1], names[i]) for i in range(101))
        result, files = run(log, ["-o", "r.html", "-o", "r.json"])
        self.assertEqual(result.status, 1)
        self.assertEqual(json.loads(files["r.json"])["left_out"]["obituaries_past_player_limit"], 2)
        page = files["r.html"].decode("utf-8")
        self.assertIn("<li>2 obituaries naming a player past the first 100;</li>", page)
        self.assertIn("<dt>Not counted: past 100 players</dt><dd>2</dd>", page)
        self.assertIn(b"more than 100 players: 2 obituaries were not counted", result.stderr)
        self.assertIn(OTHER, result.stderr)

    def test_a_run_without_arguments_says_nothing_of_it(self):
        result, _ = run(CLAN, [])
        self.assertEqual(result.stderr, b"")


if __name__ == "__main__":
    unittest.main()
