"""What the editor files must highlight, shared by their tests.

SAMPLE is a .qz file as a table of lines; under each line, one letter per
character says what the character is:

    q  quoted text, the quotes included      c  a comment, or what dnl discards
    b  a builtin name                        a  $1, $#, $* or $@ in a body
    n  a number                              .  none of these

Lines follow one another in one file, so a quote or an argument list left
open on one line goes on in the next. The lines that list every builtin of
the program's table, at the top level and quoted, come from the table
itself (sample_lines).
"""
import os
import re

SAMPLE = [
    ("define(`greet', `Hello, $1!')dnl greets someone",
     "bbbbbb.qqqqqqq..qqqqqqqqaaqq.bbbccccccccccccccc"),
    # Nested quotes: the inner pair does not close the outer one.
    ("`outer `inner' still outer' after",
     "qqqqqqqqqqqqqqqqqqqqqqqqqqq......"),
    ("# a comment: `quote' and define are not read here",
     "ccccccccccccccccccccccccccccccccccccccccccccccccc"),
    ("`# is no comment in quotes'",
     "qqqqqqqqqqqqqqqqqqqqqqqqqqq"),
    # The apostrophe after dnl opens nothing: define on the next line is
    # read at the top level again.
    ("dnl don't open a quote here",
     "bbbcccccccccccccccccccccccc"),
    ("define is read again",
     "bbbbbb.............."),
    # In quotes dnl is a name only: the quote still ends on its line.
    ("`x dnl y' z",
     "qqqbbbqqq.."),
    ("dnl",
     "bbb"),
    ("eval(1 + 0x1f * 0r3:12 - 0b101, 16) -5",
     "bbbb.n...nnnn...nnnnnn...nnnnn..nn...n"),
    # Digits inside words, and a number followed by letters, are no numbers.
    ("x12 12px 7 _3 a_1",
     ".........n......."),
    # Whole words only.
    ("defined undefine xdefine define_ _define Define",
     "........bbbbbbbb..............................."),
    ("__file__:__line__ __program__",
     "bbbbbbbb.bbbbbbbb.bbbbbbbbbbb"),
    ("`$# $* $@ $0 $12 $x $'",
     "qaaqaaqaaqaaqaaaqqqqqq"),
    # References in an unquoted argument list, not in plain text or in
    # parentheses that follow no word.
    ("define(name, $1 and $#)",
     "bbbbbb.......aa.....aa."),
    ("costs $5 (not $1)",
     ".......n.......n."),
    # A quote and a body that span lines.
    ("define(`twolines', `first line",
     "bbbbbb.qqqqqqqqqq..qqqqqqqqqqq"),
    ("second $2 line')dnl",
     "qqqqqqqaaqqqqqq.bbb"),
    # A comment inside an argument list runs to the end of the line, over
    # the closing parenthesis; the list ends on the next line.
    ("foo(a, # ) is in the comment",
     ".......ccccccccccccccccccccc"),
    ("$1) $2",
     "aa...n"),
    # Parentheses inside an argument list count.
    ("foo((a, $1), $2) $3",
     "........aa...aa...n"),
    # dnl inside an argument list also discards the rest of its line.
    ("ifelse(`a', dnl the rest, ) too",
     "bbbbbb.qqq..bbbcccccccccccccccc"),
    ("`b') $4",
     "qqq...n"),
    # Builtins and references in a quoted body.
    ("`ifelse(`$1', `', `none', `$1')'",
     "qbbbbbbqqaaqqqqqqqqqqqqqqqqaaqqq"),
]

MARK_NAMES = {"q": "quoted text", "c": "a comment", "b": "a builtin name",
              "a": "an argument reference", "n": "a number", ".": "plain text"}


def table_builtins(source):
    """The names of the builtin table in src/builtin.cpp, in its order."""
    path = os.path.join(source, "src", "builtin.cpp")
    with open(path) as f:
        text = f.read()
    # The rows up to the end row; the placeholder row behind it is no
    # builtin anyone can call.
    m = re.search(r"builtin_tab\[\] = \{(.*?)\{nullptr,", text, re.S)
    names = re.findall(r'\{"([^"]+)",', m.group(1)) if m else []
    if "define" not in names or "dnl" not in names:
        raise ValueError(f"{path}: cannot read the builtin table")
    return names


def sample_lines(source):
    """(text, marks) of every line of the sample file."""
    names = table_builtins(source)
    listed = " ".join(names)
    builtin_marks = " ".join("b" * len(n) for n in names).replace(" ", ".")
    lines = list(SAMPLE)
    # dnl would discard the rest of the line, so the names that follow it
    # at the top level go on a line of their own.
    cut = listed.index("dnl") + 3
    lines.append((listed[:cut], builtin_marks[:cut]))
    lines.append((listed[cut + 1:], builtin_marks[cut + 1:]))
    lines.append(("`" + listed + "'",
                  "q" + builtin_marks.replace(".", "q") + "q"))
    for text, marks in lines:
        if len(text) != len(marks) or set(marks) - set(MARK_NAMES):
            raise ValueError(f"bad marks for the sample line {text!r}")
    return lines


def compare(lines, got, tool):
    """Problems where got (marks per line) differs from the sample's."""
    problems = []
    if len(got) != len(lines):
        return [f"{tool} gave {len(got)} lines for the {len(lines)} of the "
                "sample"]
    for number, ((text, want), have) in enumerate(zip(lines, got), 1):
        if want == have:
            continue
        col = next(i for i, (w, h) in enumerate(zip(want + " ", have + " "))
                   if w != h)
        what = MARK_NAMES.get(have[col:col + 1], repr(have[col:col + 1]))
        problems.append(
            f"sample.qz:{number}:{col + 1}: {tool} makes {text[col:]!r} "
            f"{what}, not {MARK_NAMES[want[col]]}\n    {text}\n"
            f"    {want}  (expected)\n    {have}  ({tool})")
    return problems
