#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Mutation testing of the reading and the answer.

mutants.py --compiler CXX --driver E2E_TEST --in-process TEST.cpp
           --source PROGRAM.cpp --survivors LIST [--from REGEX] [--jobs N]

Each mutant changes one line of the source, from the first line that
REGEX matches to the end: a comparison, a logical operator, a negation, a
constant 0, 1 or 2, an addition or subtraction, an increment, a truth
value, or a statement deleted.  A mutant that does not compile, or whose
object code is the source's own, is dropped; every other one is built and
run through the end-to-end driver, then, if every row passes, built into
the in-process tests with GoogleTest and run there (but the sweep of every
int); it survives if they pass too.

LIST names the survivors known to be equivalent, each with the reason no
input tells it apart; any other survivor fails the run.  Each line of LIST
is the line as the source has it, a tab, the line as the mutant has it
(both with their blanks trimmed), a tab, then the reason.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

OPERATORS = [
    (r"(?<=[\w)\]]) == (?=[\w(!*&-])", " != "),
    (r" != ", " == "),
    (r" < (?=[\w(-])", " <= "),
    (r" <= ", " < "),
    (r" > (?=[\w(-])", " >= "),
    (r" >= ", " > "),
    (r" && ", " || "),
    (r" \|\| ", " && "),
    (r"(?<![\w!])!(?=[\w(])", ""),
    (r"(?<![\w.])0(?![\w.x])", "1"),
    (r"(?<![\w.])1(?![\w.])", "0"),
    (r"(?<![\w.])1(?![\w.])", "2"),
    (r" \+ ", " - "),
    (r" - ", " + "),
    (r"\+\+", "--"),
    (r"\btrue\b", "false"),
    (r"\bfalse\b", "true"),
]
# Deleted: a statement that neither declares, returns, jumps nor assigns.
KEPT = re.compile(r"(return|case|default|break|const|static|using|[\w:<>]+ [\w]+( =|\{|;))\b")


def mutants(lines, start):
    for i in range(start, len(lines)):
        line = lines[i]
        code = line.split("//")[0]
        if not code.strip() or code.lstrip().startswith(("#", "*")):
            continue
        for pattern, replacement in OPERATORS:
            for m in re.finditer(pattern, code):
                yield i, line[: m.start()] + replacement + line[m.end() :]
        statement = code.strip()
        if statement.endswith(";") and not KEPT.match(statement) and "=" not in statement.split("(")[0]:
            yield i, line[: len(line) - len(line.lstrip())] + ";"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--in-process", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--survivors", required=True)
    parser.add_argument("--from", dest="first", default=r"^int answer\(")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()

    lines = open(args.source).read().split("\n")
    start = next(i for i, line in enumerate(lines) if re.search(args.first, line))
    known = {}
    for entry in open(args.survivors).read().split("\n"):
        if entry.strip() and not entry.startswith("#"):
            line, new, why = (entry.split("\t") + ["", ""])[:3]
            known[(line.strip(), new.strip())] = why
    scratch = tempfile.mkdtemp(prefix="prime-mutants-")

    def build(directory, text, link):
        source = os.path.join(directory, "p.cpp")
        with open(source, "w") as f:
            f.write(text)
        out = os.path.join(directory, "p" if link else "p.o")
        flags = ["-std=c++20", "-O1"] + ([] if link else ["-c"])
        if subprocess.run([args.compiler, *flags, "-o", out, source], capture_output=True).returncode:
            return None
        if link:
            return out
        dump = subprocess.run(["objdump", "-d", "--no-show-raw-insn", out], capture_output=True, text=True)
        return dump.stdout.split("\n", 3)[-1]

    base = build(tempfile.mkdtemp(dir=scratch), "\n".join(lines), False)
    harness = os.path.join(scratch, "in_process_test.o")
    subprocess.run([args.compiler, "-std=c++20", "-O1", "-I", os.path.dirname(args.in_process), "-c",
                    "-o", harness, args.in_process], check=True)

    def in_process(directory, text):
        source = os.path.join(directory, "unit.cpp")
        with open(source, "w") as f:
            f.write(text)
        test = os.path.join(directory, "in_process_test")
        subprocess.run([args.compiler, "-std=c++20", "-O1", "-Dmain=prime_main", "-o", test, source,
                        harness, "-lgtest", "-lpthread"], check=True, capture_output=True)
        return subprocess.run([test, "--gtest_brief=1", "--gtest_fail_fast",
                               "--gtest_filter=-CeilSqrt.ExactForEveryNonNegativeInt"],
                              capture_output=True, timeout=600).returncode == 0

    def judge(mutant):
        i, new = mutant
        directory = tempfile.mkdtemp(dir=scratch)
        text = "\n".join(lines[:i] + [new] + lines[i + 1 :])
        code = build(directory, text, False)
        if code is None:
            return "uncompilable"
        if code == base and new != lines[i]:
            return "same code"
        program = build(directory, text, True)
        try:
            run = subprocess.run([args.driver, "--gtest_brief=1", "--gtest_fail_fast", program],
                                 capture_output=True, timeout=600)
            return "survived" if run.returncode == 0 and in_process(directory, text) else "killed"
        except subprocess.TimeoutExpired:
            return "killed"
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    # A mutant is judged by rows that the source itself passes.
    if judge((start, lines[start])) != "survived":
        print("the source itself fails the tests: no mutant can be judged")
        shutil.rmtree(scratch, ignore_errors=True)
        return 1
    counts = {}
    unexplained = 0
    seen = set()
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            every = list(mutants(lines, start))
            for (i, new), verdict in zip(every, pool.map(judge, every)):
                counts[verdict] = counts.get(verdict, 0) + 1
                if verdict != "survived":
                    continue
                key = (lines[i].strip(), new.strip())
                seen.add(key)
                if key in known:
                    print(f"line {i + 1}, equivalent: {key[1]}  ({known[key]})", flush=True)
                else:
                    unexplained += 1
                    print(f"line {i + 1}, SURVIVED: {key[0]}\t{key[1]}", flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    built = counts.get("killed", 0) + counts.get("survived", 0)
    print(f"{len(every)} mutants: {counts.get('uncompilable', 0)} uncompilable, "
          f"{counts.get('same code', 0)} with the same code; of the {built} built, "
          f"{counts.get('killed', 0)} killed, {counts.get('survived', 0)} survived, "
          f"{unexplained} of them not known to be equivalent")
    for line, new in sorted(set(known) - seen):
        print(f"listed, but no longer survives: {line}\t{new}")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
