"""Small things a player reads on the page and in the full rules' text report: no count for a
player absent from a round, no round limit where the rules have none, a K/D that is no count,
a footer without contacts, the cards of many players folded, the live banner's date kept whole,
and the mission pack's weapons listed only where they occur."""

import re
import unittest

from harness import run_on_log
from test_report_html import page_of


class PageDetails(unittest.TestCase):
    def test_kills_by_round_leave_a_player_absent_from_a_round_blank(self):
        # Cy plays only in round 2; Ann plays in both, and is killed in round 1 without a kill.
        page = page_of(b"Ann was railed by Bob\nfraglimit hit\n"
                       b"Cy was railed by Ann\nBob was railed by Cy\nfraglimit hit\n")
        _, rows = page.table("r")
        self.assertEqual({row[0].names[0]: [c.text for c in row[3:]] for row in rows},
                         {"Bob": ["1", "0"], "Ann": ["0", "1"], "Cy": ["", "1"]})

    def test_round_limit_only_under_the_rules_that_have_one(self):
        log = b"Ann^7 was railed by Bob^7\n"
        for rules, tile in (("classic", "not reached"), ("full", None)):
            with self.subTest(rules):
                self.assertEqual(page_of(log, rules).tiles.get("Round limit"), tile)

    def test_a_kd_reads_as_a_ratio_and_the_footer_has_no_contacts(self):
        page = page_of(b"Ann was railed by Bob\n" * 10 + b"Bob was railed by Ann\n" * 3)
        award = re.search(r'Best K/D</span>.*?</li>', page.source).group(0)
        self.assertIn('<span class="kd">K/D 3.33</span>', award)
        self.assertNotIn('class="x"', award)
        footer = page.source[page.source.index("<footer>"):]
        self.assertNotIn("@", footer)
        self.assertNotIn("http", footer)

    def test_the_cards_of_many_players_fold_after_the_first_six(self):
        names = [b"P%d" % i for i in range(9)]
        # P0 kills everyone else once, P1 everyone after him, and so on: nine ranks of kills.
        log = b"".join(b"%s was railed by %s\n" % (v, k)
                       for i, k in enumerate(names) for v in names[i + 1:])
        source = page_of(log).source
        cards = re.findall(r'<article class="card( fold)?" id="p\d+"><h3><span class="n" '
                           r'title="(P\d)"', source)
        self.assertEqual(cards, [("", "P%d" % i) for i in range(6)]
                         + [(" fold", "P6"), (" fold", "P7")])
        self.assertEqual(source.count("<details><summary>card</summary>\n<p>Score <b>"), 2)

    def test_the_full_rules_list_the_mission_packs_weapons_where_they_occur(self):
        base = b"Bob^7 was railed by Sam^7\n"
        cases = [
            (base, []),
            (base + b"Bob^7 was nailed by Sam^7\n", [b"Nailgun"]),
            (base + b"Bob^7 found his prox mine.\n", [b"Own prox mine"]),
        ]
        pack = [b"Nailgun", b"Chaingun", b"Proximity mine", b"Kamikaze", b"Juiced",
                b"Own prox mine", b"Own kamikaze"]
        for log, listed in cases:
            with self.subTest(listed=listed):
                run = run_on_log(log, args=["-q", "--rules", "full", "-o", "-"])
                self.assertEqual(run.status, 1, run.stderr)
                labels = [line.split(b":")[0].strip() for line in run.stdout.split(b"\n")
                          if b" : " in line]
                shown = [label for label in pack if label in labels]
                self.assertEqual(shown, listed)
                self.assertIn(b"Grappling hook", labels)
                self.assertIn(b"Own BFG", labels)


if __name__ == "__main__":
    unittest.main()
