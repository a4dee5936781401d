"""The page's picks and the figures beside them: who holds each award (every player tied for the
best, and nobody below it), the top rivalries, each round's winners, the head-to-head's players
and how many are folded away, and each player's score beside kills, deaths and suicides.

The expected values are worked out by hand from small logs (or, for the log of 23 players, from
the list of kills that writes it), never taken from the program. The page is read as a tree, and
each check finds its figures by what they are (a section, a list item, a name chip, a count
mark), not by the markup around them."""

import html.parser
import re
import unittest

from harness import run_on_log

VOID = {"meta", "br", "img", "hr", "input", "link", "wbr", "col"}


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = attrs
        self.classes = set((attrs.get("class") or "").split())
        self.parent = parent
        self.children = []  # Nodes and strings

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def find_all(self, match):
        found = []
        for child in self.children:
            if isinstance(child, Node):
                if match(child):
                    found.append(child)
                found.extend(child.find_all(match))
        return found

    def names(self):
        """The raw names of the name chips below, in order."""
        chips = self.find_all(lambda n: n.tag == "span" and "n" in n.classes)
        return [n.attrs["title"] for n in chips]

    def marks(self):
        """The figures of the marks below (a count, a pair "a : b", a K/D or a score), in order,
        without their labels."""
        marks = self.find_all(lambda n: n.tag == "span" and n.classes & {"x", "x2", "kd", "pt"})
        return [re.sub(r"^(K/D|score) ", "", n.text()) for n in marks]


class Tree(html.parser.HTMLParser):
    def __init__(self, source):
        super().__init__(convert_charrefs=True)
        self.root = Node("#root", {}, None)
        self._at = self.root
        self.feed(source)
        self.close()

    def handle_starttag(self, tag, attrs):
        node = Node(tag, dict(attrs), self._at)
        self._at.children.append(node)
        if tag not in VOID:
            self._at = node

    def handle_startendtag(self, tag, attrs):
        self._at.children.append(Node(tag, dict(attrs), self._at))

    def handle_endtag(self, tag):
        at = self._at
        while at is not self.root and at.tag != tag:
            at = at.parent
        if at is not self.root:
            self._at = at.parent

    def handle_data(self, data):
        self._at.children.append(data)


def page_of(log):
    run = run_on_log(log, args=["--format", "html", "-o", "-"])
    if run.status != 1:
        raise AssertionError("status %d: %r" % (run.status, run.stderr))
    return Tree(run.stdout.decode("utf-8")).root


def section(page, ident):
    found = page.find_all(lambda n: n.tag == "section" and n.attrs.get("id") == ident)
    assert len(found) == 1, ident
    return found[0]


def items(node):
    return node.find_all(lambda n: n.tag == "li")


def inside(node, tag):
    while node.parent is not None:
        node = node.parent
        if node.tag == tag:
            return True
    return False


def spaced(text):
    return " ".join(text.split())


def awards(page):
    """Each award as {title: (holders, how many more, mark)}; the rivalry's holders are its
    two players and its mark their kills of each other."""
    found = {}
    for item in items(section(page, "awards")):
        title = item.find_all(lambda n: "at" in n.classes)[0].text()
        more = re.search(r"and (\d+) more", spaced(item.text()))
        marks = item.marks()
        found[title] = (item.names(), int(more.group(1)) if more else 0,
                        marks[0] if marks else None)
    return found


# Five players, every tie of the awards in rank order. By hand:
#   Ann: 3 kills (railgun: Bob, Eve twice), 1 death, score 3
#   Bob: 3 kills (machine gun: Ann, Eve; railgun: Dan), 2 deaths, score 3
#   Cy: 2 kills (railgun: Bob, Eve), 1 death, 1 suicide, score 1
#   Dan: 1 kill (shotgun: Cy), 1 death, 1 suicide, score 0
#   Eve: no kill, 4 deaths, score 0; Fay: no kill, no death, 1 suicide, score -1
# Ranked Ann, Bob (more deaths), Cy, Dan, Eve (fewer kills), Fay.
TIES = (b"Bob was railed by Ann\n"
        b"Eve was railed by Ann\n"
        b"Eve was railed by Ann\n"
        b"Ann was machinegunned by Bob\n"
        b"Eve was machinegunned by Bob\n"
        b"Dan was railed by Bob\n"
        b"Bob was railed by Cy\n"
        b"Eve was railed by Cy\n"
        b"Cy was gunned down by Dan\n"
        b"Cy cratered\n"
        b"Dan cratered\n"
        b"Fay cratered\n")


def repeated(line, times):
    return line * times


# Kills per death among players of at least 10 kills. By hand: Cy 20 kills (machine gun, Dan),
# 4 deaths: 5.00; Ann exactly 10 (railgun, Bob), 2 deaths: 5.00; Eve 9 (shotgun, Fay), 1 death:
# 9.00 but too few kills. Dan 4 kills, Bob 2, Fay 1. Ranked Cy, Ann, Eve, Dan, Bob, Fay.
RATIOS = (repeated(b"Bob was railed by Ann\n", 10) + repeated(b"Ann was railed by Bob\n", 2) +
          repeated(b"Dan was machinegunned by Cy\n", 20) +
          repeated(b"Cy was machinegunned by Dan\n", 4) +
          repeated(b"Fay was gunned down by Eve\n", 9) + b"Eve was gunned down by Fay\n")

# A ring of five, one kill and one death each, so all rank alike, in the order they were first
# named (a victim before its killer): Bob, Ann, Cy, Dan, Eve.
RING = (b"Bob was railed by Ann\n"
        b"Cy was railed by Bob\n"
        b"Dan was railed by Cy\n"
        b"Eve was railed by Dan\n"
        b"Ann was railed by Eve\n")


class Awards(unittest.TestCase):
    def test_the_holders_of_each_award(self):
        cases = [
            ("ties, a rivalry of two kills", TIES, {
                "Most kills": (["Ann", "Bob"], 0, "3"),
                "Most kills with Machine gun": (["Bob"], 0, "2"),
                "Most kills with Shotgun": (["Dan"], 0, "1"),
                "Most kills with Railgun": (["Ann"], 0, "3"),
                "Most suicides": (["Cy", "Dan", "Fay"], 0, "1"),
                "Most one-sided rivalry": (["Ann", "Eve"], 0, "2 : 0"),
            }),
            ("kills per death, from 10 kills", RATIOS, {
                "Most kills": (["Cy"], 0, "20"),
                "Best K/D": (["Cy", "Ann"], 0, "5.00"),
                "Most kills with Machine gun": (["Cy"], 0, "20"),
                "Most kills with Shotgun": (["Eve"], 0, "9"),
                "Most kills with Railgun": (["Ann"], 0, "10"),
                # Cy leads Dan by 16, Ann Bob and Eve Fay by 8.
                "Most one-sided rivalry": (["Cy", "Dan"], 0, "20 : 4"),
            }),
            ("a tie of five names three and counts the rest", RING, {
                "Most kills": (["Bob", "Ann", "Cy"], 2, "1"),
                "Most kills with Railgun": (["Bob", "Ann", "Cy"], 2, "1"),
                # Every pair is 1 : 0 or 0 : 0; which of the first kind is named is not fixed.
                "Most one-sided rivalry": (None, 0, "1 : 0"),
            }),
        ]
        for name, log, want in cases:
            with self.subTest(name):
                got = awards(page_of(log))
                self.assertEqual(sorted(got), sorted(want))
                for title, (holders, more, mark) in want.items():
                    got_holders, got_more, got_mark = got[title]
                    if holders is None:
                        self.assertEqual(len(got_holders), 2, title)
                    else:
                        self.assertEqual(got_holders, holders, title)
                    self.assertEqual((got_more, got_mark), (more, mark), title)

    def test_no_kill_no_award(self):
        page = page_of(b"Ann cratered\nBob was in the wrong place\n")
        self.assertEqual(awards(page), {})
        self.assertIn("No kill was counted", spaced(section(page, "awards").text()))


class PlayersFigures(unittest.TestCase):
    def test_each_card_and_each_player_without_a_kill(self):
        page = page_of(TIES)
        players = section(page, "players")
        cards = players.find_all(lambda n: n.tag == "article")
        figures = re.compile(r"Score (-?\d+) \u00b7 (\d+) kills? \u00b7 (\d+) deaths? \u00b7 "
                             r"K/D (\S+) \u00b7 (\d+) suicides?")
        got = []
        for card in cards:
            found = figures.search(spaced(card.text()))
            self.assertIsNotNone(found, spaced(card.text()))
            got.append((card.names()[0], found.groups()))
        self.assertEqual(got, [
            ("Ann", ("3", "3", "1", "3.00", "0")),
            ("Bob", ("3", "3", "2", "1.50", "0")),
            ("Cy", ("1", "2", "1", "2.00", "1")),
            ("Dan", ("0", "1", "1", "1.00", "1")),
        ])
        quiet = re.compile(r"(\d+) deaths?, (\d+) suicides?, score (-?\d+)$")
        got = []
        for item in items(players):
            if inside(item, "article") or not item.names():
                continue
            found = quiet.search(spaced(item.text()))
            self.assertIsNotNone(found, spaced(item.text()))
            got.append((item.names()[0], found.groups()))
        self.assertEqual(got, [("Eve", ("4", "0", "0")), ("Fay", ("0", "1", "-1"))])


# 20 regulars in a ring, R01 to R20, the n-th killing the next n times (R20 kills R01 20
# times), and R01 also kills each of three others once: 23 players. By the list of kills: the
# rivalries are R20 : R01 (20), R19 : R20 (19), ..., then R01 : R02 (1) and R01 with each other
# one (1); the least involved in kills and deaths are the three others (one death each).
REGULARS = ["R%02d" % n for n in range(1, 21)]
OTHERS = ["Xa", "Xb", "Xc"]
CROWD_KILLS = ([(REGULARS[n - 1], REGULARS[n % 20]) for n in range(1, 21)
                for _ in range(n)] + [("R01", other) for other in OTHERS])
CROWD = b"".join(b"%s was railed by %s\n" % (victim.encode(), killer.encode())
                 for killer, victim in CROWD_KILLS)


class Crowd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = page_of(CROWD)

    def test_the_head_to_head_folds_the_least_involved_away(self):
        head = section(self.page, "head-to-head")
        tables = head.find_all(lambda n: n.tag == "table")
        self.assertEqual(len(tables), 2)
        shown, every = [t.find_all(lambda n: n.tag == "thead")[0].names() for t in tables]
        self.assertEqual(sorted(shown), REGULARS)
        self.assertEqual(sorted(every), sorted(REGULARS + OTHERS))
        text = spaced(head.text())
        self.assertRegex(text, r"The 20 players most involved")
        self.assertRegex(text, r"All 23 players \(3 more\)")

    def test_the_ten_top_rivalries_each_led_by_its_winner(self):
        got = [(item.names(), item.marks()) for item in items(section(self.page, "rivalries"))]
        want = [([REGULARS[n - 1], REGULARS[n % 20]], ["%d : 0" % n]) for n in range(20, 10, -1)]
        self.assertEqual(got, want)


class RoundWinners(unittest.TestCase):
    def test_the_players_with_a_round_s_most_kills(self):
        # Round 1 has a suicide and no kill; round 2 Ann's kill; round 3 one kill each for Bob
        # and Cy, who rank Cy (score 1, 1 death), Bob (score 1, 2 deaths), Ann (score 0).
        page = page_of(b"Ann cratered\nfraglimit hit\n"
                       b"Bob was railed by Ann\nfraglimit hit\n"
                       b"Cy was railed by Bob\nBob was railed by Cy\n")
        rounds = section(page, "rounds")
        table = [t for t in rounds.find_all(lambda n: n.tag == "table")
                 if "Winner" in [spaced(c.text()) for c in t.find_all(lambda n: n.tag == "th")]][0]
        rows = table.find_all(lambda n: n.tag == "tr")
        heads = [spaced(c.text()) for c in rows[0].find_all(lambda n: n.tag == "th")]
        column = heads.index("Winner")
        winners = []
        for row in rows[1:]:
            cell = row.find_all(lambda n: n.tag in ("td", "th"))[column]
            winners.append((cell.names(), cell.marks()))
        self.assertEqual(winners, [([], []), (["Ann"], ["1"]), (["Cy", "Bob"], ["1"])])


if __name__ == "__main__":
    unittest.main()
