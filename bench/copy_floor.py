#!/usr/bin/env python3
"""How near a copy corvane-filter can come: the shapes of copy_floor, which
stop at successive steps of the driver's path, and corvane-filter itself,
each beside `cat page > file` on the 256 MiB clean GBK page of driver_bench
(written there once and shared). The ratios say what each step costs before
any filtering; the figure to quote is the median.

usage: bench/copy_floor.py [--filter PATH] [--floor PATH] [--work DIR] [--runs N] [--pin CPU]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver_bench  # noqa: E402  the page and the side-by-side runs

SHAPES = ("write", "read-write", "one-copy", "mapped-copy")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(root, "build/native")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--filter", default=os.path.join(build, "tools/corvane-filter/corvane-filter"))
    parser.add_argument("--floor", default=os.path.join(build, "bench/copy_floor"))
    parser.add_argument("--work", default=os.path.join(build, "bench-work"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pin", type=int, default=None)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    work = lambda name: os.path.join(args.work, name)

    block = driver_bench.clean_gbk_block(4 * driver_bench.MiB, 1)
    page = driver_bench.ensure(work("clean-256m.html"), driver_bench.repeated(block, 256 * driver_bench.MiB))
    no_keywords = work("no-keywords.txt")
    open(no_keywords, "wb").close()
    cat = (["cat", page], work("cat.out"))
    for shape in SHAPES:
        driver_bench.compare(f"copy_floor {shape}; A copy_floor, B cat",
                             ([args.floor, shape, page], work("floor.out")), cat, args.runs, args.pin)
    driver_bench.compare("no keywords; A corvane-filter, B cat",
                         ([args.filter, "--keywords", no_keywords, page], work("filter.out")), cat,
                         args.runs, args.pin)


if __name__ == "__main__":
    main()
