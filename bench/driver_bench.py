#!/usr/bin/env python3
"""Whole-process figures of corvane-filter, each beside its yardstick in one run.

  copy     a 256 MiB clean GBK page with no keywords, written to a file, against
           `cat page > file` on the same file system
  memory   peak resident memory on a 16 MiB and a 1 GiB page
  wide     MB/s of input on a UTF-16 page against the same text in GBK
  process  MB/s of page of corvane-filter with 1,000 and 100,000 keywords that
           never match, output to /dev/null and to a file, against the matcher
           alone (match_page_bench) on the same page and list, and the floor:
           the matcher behind the reads and copies of the interfaces

The two commands of a comparison run in turn (A B A B ...) and each ratio is
taken pair by pair, so a drift in the machine's speed moves both sides; the
median of the runs is the figure to quote. The pages are written once into the
work directory (about 1.7 GiB) and kept for the next run.

usage: bench/driver_bench.py [--filter PATH] [--work DIR] [--runs N] [--pin CPU]
                             [--match-bench PATH] [--only copy,memory,wide,process]
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import time

MiB = 1 << 20


def clean_gbk_block(size, seed):
    """Markup and GB2312 text with no keyword in it, cut at a character boundary."""
    rng = random.Random(seed)
    hanzi = [bytes([0xB0 + i // 94, 0xA1 + i % 94]) for i in range(94 * 39)]
    words = [b"<p>", b"</p>\n", b"<a href=\"/n/", b"\">", b"</a>", b" news ", b"2026 "]
    parts, length = [], 0
    while length < size:
        piece = rng.choice(words) if rng.random() < 0.3 else b"".join(rng.choices(hanzi, k=rng.randint(2, 12)))
        parts.append(piece)
        length += len(piece)
    block = b"".join(parts)[:size]
    return block.decode("gbk", errors="ignore").encode("gbk")


def never_matching_words(count, seed, page_block):
    """A list like the matcher bench's "words": two to six GB2312 hanzi, one in
    twenty 4-10 ASCII letters, as UTF-8 lines. Each hanzi word holds one
    character whose lead byte (0x81-0xA0) the page never has, and no ASCII word
    occurs in the page, so the whole page is searched."""
    rng = random.Random(seed)
    hanzi = lambda: bytes([0xB0 + rng.randrange(39), 0xA1 + rng.randrange(94)])
    never = lambda: bytes([0x81 + rng.randrange(0x20), 0xA1 + rng.randrange(94)])
    seen, lines = set(), []
    while len(lines) < count:
        if rng.randrange(20) == 0:
            word = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(4, 10)))
            if word in page_block:
                continue
        else:
            n = rng.choice([2] * 20 + [3] * 35 + [4] * 30 + [5] * 8 + [6] * 7)
            chars = [hanzi() for _ in range(n)]
            chars[rng.randrange(n)] = never()
            word = b"".join(chars)
        if word not in seen:
            seen.add(word)
            lines.append(word.decode("gbk"))
    return "".join(line + "\n" for line in lines).encode()


def ensure(path, write):
    """Writes the file once through write(file), kept for later runs."""
    if not os.path.exists(path):
        with open(path + ".part", "wb") as out:
            write(out)
        os.replace(path + ".part", path)
    return path


def repeated(block, size):
    def write(out):
        for _ in range(size // len(block)):
            out.write(block)
    return write


def run(command, stdout_path, pin):
    """Wall seconds and cpu seconds of one process, reaped here."""
    with open(stdout_path, "wb") as out:
        preexec = (lambda: os.sched_setaffinity(0, {pin})) if pin is not None else None
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL, preexec_fn=preexec)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode not in (0, 1):
        sys.exit(f"{command[0]} exited with {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_mib(command, stdout_path, pin, work):
    """Peak resident MiB of one process. A child forked from this interpreter
    would count the interpreter's own memory as its peak, so GNU time, a small
    process, starts it and reports."""
    report = os.path.join(work, "peak.txt")
    run(["/usr/bin/time", "-f", "%M", "-o", report] + command, stdout_path, pin)
    with open(report) as kib:
        return int(kib.read().split()[-1]) / 1024


def spread(values, unit=""):
    values = sorted(values)
    return f"{statistics.median(values):9.3f}{unit}  (min {values[0]:.3f}, max {values[-1]:.3f})"


def compare(name, a, b, runs, pin, per_byte=None):
    """Runs a and b in turn; prints each side and the pairwise ratios a/b."""
    run(*a, pin), run(*b, pin)  # warm-up, not counted
    rows = {"A wall s": [], "A cpu s": [], "B wall s": [], "B cpu s": [], "A/B wall": [], "A/B cpu": []}
    for _ in range(runs):
        aw, ac = run(*a, pin)
        bw, bc = run(*b, pin)
        rows["A wall s"].append(aw)
        rows["A cpu s"].append(ac)
        rows["B wall s"].append(bw)
        rows["B cpu s"].append(bc)
        if per_byte:  # compare rates: bytes per second of each side's input
            rows["A/B wall"].append((per_byte[0] / aw) / (per_byte[1] / bw))
            rows["A/B cpu"].append((per_byte[0] / ac) / (per_byte[1] / bc))
        else:
            rows["A/B wall"].append(aw / bw)
            rows["A/B cpu"].append(ac / bc)
    print(f"\n{name}\n  A: {' '.join(a[0])}\n  B: {' '.join(b[0])}")
    if per_byte:
        print("  (ratios are A's MB/s of input over B's)")
    for label, values in rows.items():
        print(f"  {label:9} {spread(values)}")


def matcher_seconds(command, pin):
    """The search seconds match_page_bench reports for one pass."""
    preexec = (lambda: os.sched_setaffinity(0, {pin})) if pin is not None else None
    out = subprocess.run(command, stdout=subprocess.PIPE, check=True, preexec_fn=preexec).stdout.decode()
    rate, seconds, hits = re.match(r"([\d.]+) MB/s\s+([\d.]+) s\s+(\d+) chunks hit", out).groups()
    if int(hits) != 0:
        sys.exit(f"the list hits {hits} chunks of the page: the process would stop early")
    return float(seconds)


def compare_process(name, filter_to, matcher, empty, page_bytes, runs, pin):
    """MB/s of page of the whole process (to /dev/null and to a file) over the
    matcher's, run in turn, pair by pair. The process's start (writing and
    loading the list, building the matcher) is in its wall time. It is timed
    alone too, on an empty page, in cpu seconds: its wall time waits for the
    disk (the list's database is synced), which a busy machine stretches. The
    page's own rate, the process's cpu less the start's, is taken from the
    medians, as a start that varies would swamp a difference pair by pair.
    The floor is the matcher behind the driver's reads and the two copies the
    interfaces make (match_page_bench --floor): what no filter can beat."""
    sinks = {"null": filter_to("/dev/null"), "file": filter_to(None)}
    for command in sinks.values():
        run(*command, pin)
    matcher_seconds(matcher, pin)  # warm-up, not counted
    floor = [matcher[0], "--floor"] + matcher[1:]
    rows = {"matcher s": [], "floor s": [], "floor/matcher": [], "start cpu s": []}
    for sink in sinks:
        rows.update({f"{sink} wall s": [], f"{sink} cpu s": [], f"{sink}/matcher": []})
    for _ in range(runs):
        m = matcher_seconds(matcher, pin)
        f = matcher_seconds(floor, pin)
        rows["matcher s"].append(m)
        rows["floor s"].append(f)
        rows["floor/matcher"].append(m / f)
        rows["start cpu s"].append(run(*empty, pin)[1])
        for sink, command in sinks.items():
            wall, cpu = run(*command, pin)
            rows[f"{sink} wall s"].append(wall)
            rows[f"{sink} cpu s"].append(cpu)
            rows[f"{sink}/matcher"].append(m / wall)
    print(f"\n{name}\n  process: {' '.join(sinks['file'][0])}\n  matcher: {' '.join(matcher)}")
    print(f"  (page {page_bytes / MiB:.0f} MiB; ratios are the process's MB/s of page over the matcher's)")
    for label, values in rows.items():
        print(f"  {label:22} {spread(values)}")
    median = {label: statistics.median(values) for label, values in rows.items()}
    for sink in sinks:
        page = median[f"{sink} cpu s"] - median["start cpu s"]
        print(f"  {sink + ' cpu less start/matcher':30} {median['matcher s'] / page:6.3f}  (from the medians)")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--filter", default=os.path.join(root, "build/native/tools/corvane-filter/corvane-filter"))
    parser.add_argument("--work", default=os.path.join(root, "build/native/bench-work"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pin", type=int, default=None, help="run every command on this processor")
    parser.add_argument("--match-bench", default=os.path.join(root, "build/native/bench/match_page_bench"))
    parser.add_argument("--only", default="copy,memory,wide,process")
    args = parser.parse_args()
    only = set(args.only.split(","))
    os.makedirs(args.work, exist_ok=True)
    work = lambda name: os.path.join(args.work, name)

    no_keywords = work("no-keywords.txt")
    open(no_keywords, "wb").close()
    block = clean_gbk_block(4 * MiB, 1)
    filter_to = lambda page, out: ([args.filter, "--keywords", no_keywords, page], work(out))

    if "copy" in only:
        page = ensure(work("clean-256m.html"), repeated(block, 256 * MiB))
        compare("256 MiB clean GBK page, no keywords, to a file; A corvane-filter, B cat",
                filter_to(page, "filter.out"), (["cat", page], work("cat.out")), args.runs, args.pin)

    if "memory" in only:
        print("\npeak resident memory, corvane-filter, no keywords, to a file")
        for size, label in ((16 * MiB, "16m"), (1024 * MiB, "1g")):
            page = ensure(work(f"clean-{label}.html"), repeated(block, size))
            peaks = [peak_mib(*filter_to(page, "filter.out"), args.pin, args.work) for _ in range(args.runs)]
            print(f"  {label:4} page  {spread(peaks, ' MiB')}")
        # The keyword at the very end of the 1 GiB page, explained, from a pipe.
        keywords = work("late-keyword.txt")
        with open(keywords, "wb") as out:
            out.write("赌博\n".encode())
        late = f"cat {work('clean-1g.html')} - | {args.filter} --explain --keywords {keywords} -"
        command = ["sh", "-c", f"printf '\\266\\304\\262\\251' | {{ {late}; }}"]
        peaks = [peak_mib(command, work("filter.out"), args.pin, args.work) for _ in range(args.runs)]
        print(f"  1g page, keyword at its end, --explain, from a pipe  {spread(peaks, ' MiB')}")

    if "wide" in only:
        narrow = ensure(work("clean-64m.html"), repeated(block, 64 * MiB))
        wide_block = block.decode("gbk").encode("utf-16-le")

        def wide_page(out):  # the narrow page's text, marked
            out.write(b"\xff\xfe")
            repeated(wide_block, 64 * MiB // len(block) * len(wide_block))(out)

        wide = ensure(work("clean-64m-utf16.html"), wide_page)
        compare("UTF-16 page against the same text in GBK; A the UTF-16 page, B the GBK one",
                filter_to(wide, "filter.out"), filter_to(narrow, "filter2.out"), args.runs, args.pin,
                per_byte=(os.path.getsize(wide), os.path.getsize(narrow)))

    if "process" in only:
        page = ensure(work("clean-256m.html"), repeated(block, 256 * MiB))
        empty = work("empty.html")
        open(empty, "wb").close()
        for count in (1000, 100000):
            keywords = ensure(work(f"never-{count}.txt"),
                              lambda out: out.write(never_matching_words(count, count, block + block[:16])))
            with_list = lambda page_path, out: ([args.filter, "--keywords", keywords, page_path],
                                                out or work("process.out"))
            compare_process(f"{count} keywords that never match, 256 MiB clean GBK page",
                            lambda out: with_list(page, out), [args.match_bench, keywords, page],
                            with_list(empty, "/dev/null"), os.path.getsize(page), args.runs, args.pin)


if __name__ == "__main__":
    main()
