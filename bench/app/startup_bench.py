#!/usr/bin/env python3
"""Start-up time: from starting qinghe (offscreen) to the login page's document-complete.

Usage: startup_bench.py <run-time folder of the build> [runs]
The page is watched from outside through the engine's DevTools port on 127.0.0.1: the end is
the first moment the shown document is 登录页.htm, complete, with its KU_LoginName field.
One warm-up start is left out of the figures.
"""

import shutil
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))

from qinghe_driver import (LOGIN_PAGE, DevTools, free_port, make_runtime_folder,  # noqa: E402
                           running_program, wait_until)

TARGET_MS = 1500


def one_start(folder):
    devtools = DevTools(free_port())
    began = time.perf_counter()
    with running_program(folder, None, devtools.port, platform="offscreen"):
        try:
            wait_until(devtools.page_target, "the DevTools page target", 60, 0.005)
            devtools.connect()
            wait_until(lambda: devtools.document_ready(LOGIN_PAGE, "KU_LoginName"),
                       "the login page", 60, 0.005)
            return (time.perf_counter() - began) * 1000
        finally:
            devtools.close()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 7
    folder = make_runtime_folder(sys.argv[1], "bench", "bench")
    try:
        one_start(folder)
        times = [one_start(folder) for _ in range(runs)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("start-up to the login page's document-complete, offscreen")
    print("runs (ms): " + " ".join(f"{t:.0f}" for t in times))
    median = statistics.median(times)
    verdict = "within" if median < TARGET_MS else "OVER"
    print(f"median: {median:.0f} ms ({verdict} the {TARGET_MS} ms target); "
          f"min {min(times):.0f} ms, max {max(times):.0f} ms")


if __name__ == "__main__":
    main()
