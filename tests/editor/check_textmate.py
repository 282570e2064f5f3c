#!/usr/bin/env python3
"""Checks the TextMate grammar editor/textmate/qz.tmLanguage.json.

    check_textmate.py --source SOURCE_DIR [--engine auto|oniguruma|python]

The grammar must be JSON without repeated keys, with a scope name, rules
that each match, begin and end, or include, includes that all resolve, and
regular expressions that all compile. TextMate and the editors that read
its grammars use Oniguruma; the check loads Debian's libonig5 for that
(--engine oniguruma). Without it (--engine python, or auto when libonig5
is missing) Python's re module stands in, which reads the constructs the
grammar uses (classes, groups, alternatives, look-ahead and fixed-length
look-behind) as Oniguruma does.

Then the sample of highlight_cases.py is tokenized the way TextMate does
it (line by line, the earliest match winning, an open begin/end rule
carried to the next line) and each character's innermost known scope gives
its mark: support.function.builtin b, variable.parameter a,
constant.numeric n, comment c, string q.

Exits 0 when all is well, 1 with a list of the problems.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import re
import sys

import highlight_cases

SCOPE_MARKS = [("support.function.builtin", "b"), ("variable.parameter", "a"),
               ("constant.numeric", "n"), ("comment", "c"), ("string", "q")]
RULE_KEYS = {"name", "contentName", "match", "begin", "end", "captures",
             "beginCaptures", "endCaptures", "patterns", "include",
             "comment", "applyEndPatternLast", "repository"}


class OnigRegion(ctypes.Structure):
    _fields_ = [("allocated", ctypes.c_int), ("num_regs", ctypes.c_int),
                ("beg", ctypes.POINTER(ctypes.c_int)),
                ("end", ctypes.POINTER(ctypes.c_int)),
                ("history_root", ctypes.c_void_p)]


class Oniguruma:
    """Patterns compiled and searched by libonig through ctypes."""
    ONIG_OPTION_CAPTURE_GROUP = 256  # as the TextMate engines compile them

    def __init__(self, path):
        lib = self.lib = ctypes.CDLL(path)
        self.utf8 = ctypes.addressof(
            ctypes.c_char.in_dll(lib, "OnigEncodingUTF8"))
        self.syntax = ctypes.addressof(
            ctypes.c_char.in_dll(lib, "OnigSyntaxOniguruma"))
        lib.onig_initialize.argtypes = [ctypes.POINTER(ctypes.c_void_p),
                                        ctypes.c_int]
        lib.onig_new.argtypes = [ctypes.POINTER(ctypes.c_void_p)] + \
            [ctypes.c_void_p] * 2 + [ctypes.c_uint] + [ctypes.c_void_p] * 3
        lib.onig_search.argtypes = [ctypes.c_void_p] * 6 + [ctypes.c_uint]
        lib.onig_region_new.restype = ctypes.POINTER(OnigRegion)
        lib.onig_version.restype = ctypes.c_char_p
        encodings = (ctypes.c_void_p * 1)(self.utf8)
        lib.onig_initialize(encodings, 1)
        self.region = lib.onig_region_new()
        self.name = "Oniguruma " + lib.onig_version().decode()

    def compile(self, pattern):
        """(compiled, None) or (None, the library's message)."""
        data = ctypes.create_string_buffer(pattern.encode())
        start = ctypes.addressof(data)
        reg = ctypes.c_void_p()
        info = ctypes.create_string_buffer(32)  # OnigErrorInfo
        code = self.lib.onig_new(ctypes.byref(reg), start,
                                 start + len(data.value),
                                 self.ONIG_OPTION_CAPTURE_GROUP, self.utf8,
                                 self.syntax, info)
        if code != 0:
            message = ctypes.create_string_buffer(128)
            self.lib.onig_error_code_to_str(message, code, info)
            return None, message.value.decode(errors="replace")
        return reg, None

    def search(self, reg, text, pos):
        """[(start, end)] of the match and its groups (-1 when unset)."""
        data = ctypes.create_string_buffer(text)
        start = ctypes.addressof(data)
        end = start + len(text)
        found = self.lib.onig_search(reg, start, end, start + pos, end,
                                     self.region, 0)
        if found < 0:
            return None
        r = self.region.contents
        return [(r.beg[i], r.end[i]) for i in range(r.num_regs)]


class PythonRe:
    name = f"Python {sys.version.split()[0]} re"

    def compile(self, pattern):
        try:
            return re.compile(pattern.encode()), None
        except re.error as e:
            return None, str(e)

    def search(self, reg, text, pos):
        m = reg.search(text, pos)
        if not m:
            return None
        return [m.span(i) for i in range(len(m.groups()) + 1)]


def engine_for(choice):
    if choice in ("auto", "oniguruma"):
        path = ctypes.util.find_library("onig")
        if path:
            return Oniguruma(path)
        if choice == "oniguruma":
            raise OSError("libonig (Debian's libonig5) cannot be found")
    return PythonRe()


def no_repeated_keys(pairs):
    keys = [k for k, _ in pairs]
    repeated = {k for k in keys if keys.count(k) > 1}
    if repeated:
        raise ValueError(f"repeated keys {sorted(repeated)}")
    return dict(pairs)


class Grammar:
    def __init__(self, data, engine, problems):
        self.data, self.engine, self.problems = data, engine, problems
        self.repository = data.get("repository", {})
        self.compiled = {}

    def regex(self, pattern, where):
        if pattern not in self.compiled:
            reg, error = self.engine.compile(pattern)
            if error:
                self.problems.append(f"{where}: {pattern!r} does not compile "
                                     f"with {self.engine.name}: {error}")
            self.compiled[pattern] = reg
        return self.compiled[pattern]

    def check_rules(self):
        """Every rule's keys, includes and regular expressions."""
        if not isinstance(self.data.get("scopeName"), str) or \
                not self.data["scopeName"].startswith("source."):
            self.problems.append("no scopeName source.*")
        rules = [("patterns", r) for r in self.data.get("patterns", [])]
        rules += [(f"repository.{k}", r) for k, r in self.repository.items()]
        while rules:
            where, rule = rules.pop()
            if not isinstance(rule, dict):
                self.problems.append(f"{where}: not an object")
                continue
            for key in set(rule) - RULE_KEYS:
                self.problems.append(f"{where}: unknown key {key!r}")
            kinds = [k for k in ("match", "begin", "include") if k in rule]
            if len(kinds) > 1 or ("begin" in rule) != ("end" in rule) or \
                    not (kinds or "patterns" in rule):
                self.problems.append(f"{where}: needs one of match, begin "
                                     "with end, include or patterns")
            for key in ("match", "begin", "end"):
                if key in rule:
                    self.regex(rule[key], f"{where}.{key}")
            if "include" in rule:
                self.resolve(rule["include"], where)
            for key in ("captures", "beginCaptures", "endCaptures"):
                for group, capture in rule.get(key, {}).items():
                    if not group.isdigit() or "name" not in capture:
                        self.problems.append(f"{where}.{key}.{group}: a "
                                             "capture is a group number and "
                                             "a name")
            rules += [(f"{where}.patterns[{i}]", r)
                      for i, r in enumerate(rule.get("patterns", []))]

    def resolve(self, include, where):
        if include in ("$self", "$base"):
            return self.data
        if include.startswith("#") and include[1:] in self.repository:
            return self.repository[include[1:]]
        self.problems.append(f"{where}: include {include!r} names no rule")
        return {}

    def candidates(self, rule, seen=()):
        """The rules tried inside rule, includes expanded, in order."""
        found = []
        for p in rule.get("patterns", []):
            if "include" in p:
                target = self.resolve(p["include"], "tokenizing")
                if "match" in target or "begin" in target:
                    found.append(target)
                elif id(target) not in seen:
                    found += self.candidates(target, seen + (id(target),))
            else:
                found.append(p)
        return found

    def earliest(self, rule, line, pos):
        """(kind, rule, spans) of the first match from pos, or None. The
        open rule's end comes first, so it wins a tie, then the patterns
        in their order."""
        best = None
        tries = [("end", rule)] if "end" in rule else []
        tries += [("rule", c) for c in self.candidates(rule)]
        for kind, what in tries:
            pattern = what["end"] if kind == "end" else \
                what.get("match", what.get("begin"))
            reg = self.regex(pattern, "tokenizing")
            spans = reg and self.engine.search(reg, line, pos)
            if spans and (best is None or spans[0][0] < best[2][0][0]):
                best = (kind, what, spans)
        return best

    def tokenize(self, lines):
        """Per line, the list of scopes of each byte."""
        top = [self.data.get("scopeName", "")]
        # (rule, scopes of its delimiters, scopes of its content)
        stack = [(self.data, top, top)]
        result = []
        for text in lines:
            line = text.encode() + b"\n"
            scopes = [None] * len(line)
            pos, steps = 0, 0
            while pos < len(line):
                steps += 1
                if steps > 4 * len(line):
                    self.problems.append(f"the grammar loops on {text!r}")
                    break
                rule, outer, content = stack[-1]
                found = self.earliest(rule, line, pos)
                start, end = found[2][0] if found else (len(line), len(line))
                scopes[pos:start] = [content] * (start - pos)
                if not found:
                    break
                kind, what, spans = found
                if kind == "end":
                    self.paint(scopes, spans, outer, rule.get(
                        "endCaptures", rule.get("captures", {})))
                    stack.pop()
                elif "match" in what:
                    inner = content + [what["name"]] if "name" in what \
                        else content
                    self.paint(scopes, spans, inner, what.get("captures", {}))
                    if end == pos:  # an empty match moves on by one
                        scopes[pos] = content
                        end += 1
                else:
                    inner = content + [what["name"]] if "name" in what \
                        else content
                    self.paint(scopes, spans, inner, what.get(
                        "beginCaptures", what.get("captures", {})))
                    stack.append((what, inner, inner + [what["contentName"]]
                                  if "contentName" in what else inner))
                pos = end
            result.append(scopes[:-1])
        return result

    @staticmethod
    def paint(scopes, spans, base, captures):
        start, end = spans[0]
        scopes[start:end] = [base] * (end - start)
        for group, capture in captures.items():
            i = int(group)
            if i < len(spans) and spans[i][0] >= 0:
                s, e = spans[i]
                for at in range(s, e):
                    scopes[at] = (scopes[at] or base) + [capture["name"]]


def mark_of(scopes):
    for scope in reversed(scopes or []):
        for prefix, mark in SCOPE_MARKS:
            if scope == prefix or scope.startswith(prefix + "."):
                return mark
    return "."


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--engine", default="auto",
                    choices=["auto", "oniguruma", "python"])
    opts = ap.parse_args()
    path = os.path.join(opts.source, "editor", "textmate", "qz.tmLanguage.json")
    try:
        with open(path) as f:
            data = json.load(f, object_pairs_hook=no_repeated_keys)
    except (OSError, ValueError) as e:
        print(f"{path}: {e}")
        return 1
    engine = engine_for(opts.engine)
    print(f"regular expressions: {engine.name}")
    problems = []
    grammar = Grammar(data, engine, problems)
    grammar.check_rules()
    if not problems:
        lines = highlight_cases.sample_lines(opts.source)
        tokens = grammar.tokenize([text for text, _ in lines])
        got = ["".join(mark_of(s) for s in line) for line in tokens]
        problems += highlight_cases.compare(lines, got, "the grammar")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
