#!/usr/bin/env python3
"""Start-up time: from starting qinghe (offscreen) to the login page's document-complete, beside
its floor, a minimal Qt WebEngine program that loads the same login page file.

Usage: startup_bench.py <run-time folder of the build> <floor program> [runs]
The page is watched from outside through the engine's DevTools port on 127.0.0.1: the end is
the first moment the shown document is 登录页.htm, complete, with its KU_LoginName field.
The two programs start in turn, so both see the same machine; one warm-up start of each is
left out of the figures.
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
TARGET_RATIO = 1.3
SKIN = "界面资源/淡蓝素洁(默认)"


def one_start(folder, program=None, arguments=()):
    devtools = DevTools(free_port())
    began = time.perf_counter()
    with running_program(folder, None, devtools.port, platform="offscreen", program=program,
                         arguments=arguments):
        try:
            wait_until(devtools.page_target, "the DevTools page target", 60, 0.005)
            devtools.connect()
            wait_until(lambda: devtools.document_ready(LOGIN_PAGE, "KU_LoginName"),
                       "the login page", 60, 0.005)
            return (time.perf_counter() - began) * 1000
        finally:
            devtools.close()


def describe(name, times):
    print(f"{name} runs (ms): " + " ".join(f"{t:.0f}" for t in times))
    print(f"{name} median: {statistics.median(times):.0f} ms; "
          f"min {min(times):.0f} ms, max {max(times):.0f} ms")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    floor_program = Path(sys.argv[2]).resolve()
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 7
    folder = make_runtime_folder(sys.argv[1], "bench", "bench")
    page = str(folder / SKIN / LOGIN_PAGE)
    starts = {"qinghe": lambda: one_start(folder),
              "floor": lambda: one_start(folder, floor_program, (page,))}
    try:
        for start in starts.values():
            start()
        times = {name: [] for name in starts}
        for _ in range(runs):
            for name, start in starts.items():
                times[name].append(start())
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("start-up to the login page's document-complete, offscreen")
    describe("qinghe", times["qinghe"])
    describe("floor (a minimal Qt WebEngine program loading the same page file)", times["floor"])
    median = statistics.median(times["qinghe"])
    ratio = median / statistics.median(times["floor"])
    print(f"qinghe: {median:.0f} ms ({'within' if median < TARGET_MS else 'OVER'} the "
          f"{TARGET_MS} ms target); qinghe / floor: {ratio:.2f} "
          f"({'within' if ratio <= TARGET_RATIO else 'OVER'} the {TARGET_RATIO} target)")


if __name__ == "__main__":
    main()
