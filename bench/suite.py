#!/usr/bin/env python3
"""Runs the benchmark cases and prints the table (bench/run calls this).

Every case runs our program and the peer command for the same job in the
same hyperfine rounds, the order flipped from one round to the next, so a
machine that drifts during the run slows both alike. The medians are taken
over all the runs of all rounds.
"""

import argparse
import datetime
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Settings:
    def __init__(self, quick, full):
        self.quick = quick
        self.full = full
        self.rounds = 2 if quick else 4
        # Runs per command and round, by how long one run takes.
        self.fast_runs = 4 if quick else 15
        self.slow_runs = 1
        self.member_counts = ([10, 10_000] if quick
                              else [10, 10_000, 100_000, 1_000_000])
        self.small_archives = 50 if quick else 1_000
        self.big_archives = 2 if quick else 20
        self.big_megabytes = 20
        # Directories of small archives against the floor, each in rounds
        # of its own.
        self.floor_archives = [50] if quick else (
            [1_000, 10_000, 100_000] if full else [1_000, 10_000])
        self.scale = (100, 1_000) if quick else (1_000, 10_000)
        # Both sizes run once in each round, the order flipped.
        self.scale_rounds = 2
        # Long names that share a prefix, so that each has a hashed name.
        self.long_names = (100, 1_000) if quick else (1_000, 20_000)


def log(text):
    print(text, file=sys.stderr, flush=True)


def run_fixture(*args):
    subprocess.run([sys.executable, os.path.join(HERE, "fixtures.py")]
                   + [str(a) for a in args], check=True)


def hyperfine(work, commands, runs, rounds, warmup=1):
    """commands: list of (key, command line, prepare command line or None).

    Returns {key: [seconds of each run]}.
    """
    times = {key: [] for key, _, _ in commands}
    for round_number in range(rounds):
        order = commands if round_number % 2 == 0 else commands[::-1]
        out = os.path.join(work, "hyperfine.json")
        argv = ["hyperfine", "-N", "-i", "--style", "none",
                "--runs", str(runs), "--export-json", out]
        if round_number == 0 and warmup:
            argv += ["--warmup", str(warmup)]
        if any(prepare for _, _, prepare in order):
            for _, _, prepare in order:
                argv += ["--prepare", prepare or "true"]
        argv += [command for _, command, _ in order]
        done = subprocess.run(argv, cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit("hyperfine failed:\n" + done.stderr)
        with open(out) as f:
            results = json.load(f)["results"]
        for (key, _, _), result in zip(order, results):
            times[key].extend(result["times"])
    return times


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    mid = n // 2
    return ordered[mid] if n % 2 else (ordered[mid - 1] + ordered[mid]) / 2


def peak_kib(work, command, prepare=None, expect=0):
    """Runs the command once and returns the peak resident memory of it and
    of the programs it started, in KiB. The exit code must be `expect`.

    GNU time is small, so what its child held before it started our
    program does not hide our program's own figure."""
    if prepare:
        subprocess.run(shlex.split(prepare), cwd=work, check=True)
    report = os.path.join(work, "peak.txt")
    subprocess.run(["/usr/bin/time", "-q", "-f", "%x %M", "-o", report]
                   + shlex.split(command), cwd=work,
                   stdout=subprocess.DEVNULL)
    with open(report) as f:
        status, peak = f.read().split()[-2:]
    if int(status) != expect:
        sys.exit("%s: exit code %s, not %d" % (command, status, expect))
    return int(peak)


def check_exit(work, command, expect):
    code = subprocess.run(shlex.split(command), cwd=work,
                          stdout=subprocess.DEVNULL).returncode
    if code != expect:
        sys.exit("%s: exit code %d, not %d" % (command, code, expect))


class Table:
    def __init__(self):
        self.rows = []
        self.verdicts = []

    def add(self, case, ours, peer, peak, target=None, ratio=None):
        """ours, peer: seconds (peer None when there is none)."""
        if ratio is None and peer:
            ratio = ours / peer
        verdict = ""
        if target is not None and ratio is not None:
            met = ratio <= target
            verdict = ("≤ %g× met" if met else "≤ %g× MISSED") % target
            self.verdicts.append(met)
        self.rows.append([case, format_time(ours),
                          format_time(peer) if peer else "–",
                          "%.2f×" % ratio if ratio is not None else "–",
                          "%.1f MiB" % (peak / 1024) if peak else "–",
                          verdict or "–"])

    def add_text(self, case, ours, peer, ratio, peak, verdict):
        self.rows.append([case, ours, peer, ratio, peak, verdict])

    def markdown(self):
        head = ["case", "ours (median)", "peer (median)", "ratio",
                "our peak memory", "target"]
        lines = ["| " + " | ".join(head) + " |",
                 "|" + "|".join(["---"] + ["---:"] * 4 + ["---"]) + "|"]
        for row in self.rows:
            lines.append("| " + " | ".join(row) + " |")
        return "\n".join(lines)


def format_time(seconds):
    if seconds >= 1:
        return "%.2f s" % seconds
    if seconds >= 0.001:
        return "%.1f ms" % (seconds * 1e3)
    return "%.0f µs" % (seconds * 1e6)


def brantole_cases(s, bin_dir, floor, work, table):
    for count in s.member_counts:
        where = os.path.join(work, "members%d" % count)
        log("BRANTOLE: %d members" % count)
        run_fixture("members", where, count)
        runs = 3 if count >= 100_000 else s.fast_runs
        if count >= 1_000_000:
            runs = 1
        unzip_target = {10: 0.9, 10_000: 0.2}.get(count, 0.15)
        for kind, wanted, found in (("hit on the last member", "LASTONE", 1),
                                    ("miss", "NOSUCH", 0)):
            ours = "%s/brantole X.ZIP %s" % (bin_dir, wanted)
            peer = "sh -c 'unzip -l x.zip | grep -q %s'" % wanted
            commands = [("ours", ours, None), ("peer", peer, None)]
            if floor and count >= 10_000:
                commands.append(("floor", "%s brantole x.zip %s"
                                 % (floor, wanted), None))
            times = hyperfine(where, commands, runs, s.rounds)
            peak = peak_kib(where, ours, expect=found)
            check_exit(where, peer, 1 - found)
            label = "BRANTOLE, %s members, %s" % (f"{count:,}", kind)
            table.add(label + ", vs `unzip -l x.zip | grep -q %s`" % wanted,
                      median(times["ours"]), median(times["peer"]), peak,
                      unzip_target)
            if "floor" in times:
                check_exit(where, commands[2][1], found)
                table.add(label + ", vs the floor (one read of the central "
                          "directory, in one process)",
                          median(times["ours"]), median(times["floor"]),
                          peak, 2.0)
        shutil.rmtree(where)


def maldrek_set(work, name, make):
    """A pristine set of archives and a script that lays SRC and DEST anew."""
    where = os.path.join(work, name)
    os.makedirs(where)
    make(os.path.join(where, "pristine"))
    reset = os.path.join(where, "reset.sh")
    with open(reset, "w") as f:
        f.write("cd \"$(dirname \"$0\")\" && rm -rf src dest && "
                "cp -al pristine src && mkdir dest\n")
    with open(os.path.join(where, "loop.sh"), "w") as f:
        # What a careful user would script: copy with the date, force the
        # copy to disk, check it, and only then remove the original.
        f.write("touch -d 1995-01-01 .limit\n"
                "for f in src/*.zip src/*.ZIP; do\n"
                "  [ -f \"$f\" ] && [ \"$f\" -ot .limit ] || continue\n"
                "  d=dest/${f##*/}\n"
                "  cp -p \"$f\" \"$d\" && sync \"$d\" && cmp -s \"$f\" \"$d\""
                " && rm \"$f\"\n"
                "done\n")
    return where


def small_archive(work):
    path = os.path.join(work, "small.zip")
    if not os.path.exists(path):
        text = os.path.join(work, "README.TXT")
        with open(text, "w") as f:
            f.write("A small archive for the sweep.\r\n" * 20)
        subprocess.run(["zip", "-q", "-j", "-X", path, text], check=True)
    return path


def old_archives(where):
    """How many archives of the pristine set lie before 1995."""
    pristine = os.path.join(where, "pristine")
    return sum(1 for name in os.listdir(pristine)
               if os.stat(os.path.join(pristine, name)).st_mtime
               < time.mktime((1995, 1, 1, 0, 0, 0, 0, 0, -1)))


def check_sweep(where, moved):
    """After a sweep: the old archives in DEST, the new ones in SRC."""
    total = len(os.listdir(os.path.join(where, "pristine")))
    if len(os.listdir(os.path.join(where, "dest"))) != moved or \
            len(os.listdir(os.path.join(where, "src"))) != total - moved:
        sys.exit("MALDREK did not move every old archive and keep the rest")


def maldrek_sweep(s, bin_dir, work, where, runs):
    ours = "%s/maldrek SRC 1995 DEST" % bin_dir
    loop = "sh loop.sh"
    mv = ("find src -maxdepth 1 -iname *.zip ! -newermt 1995-01-01 "
          "-exec mv -t dest {} +")
    prepare = "sh reset.sh"
    times = hyperfine(where, [("ours", ours, prepare),
                              ("loop", loop, prepare),
                              ("mv", mv, prepare)], runs, s.rounds, warmup=0)
    moved = old_archives(where)
    peak = peak_kib(where, ours, prepare, expect=moved % 256)
    check_sweep(where, moved)
    return times, peak


LOOP_PEER = ("the safe per-file loop (`cp -p`, `sync`, `cmp -s`, `rm` per "
             "old archive)")
MV_PEER = ("`find src -maxdepth 1 -iname *.zip ! -newermt 1995-01-01 -exec "
           "mv -t dest {} +`")
FLOOR_PEER = ("the floor (one process: unnamed file, copy_file_range, fsync, "
              "link, fsync of DEST, compare, unlink)")


def maldrek_cases(s, bin_dir, floor, work, table):
    small = small_archive(work)
    n = s.small_archives
    log("MALDREK: %d small archives" % n)
    where = maldrek_set(work, "small",
                        lambda d: run_fixture("archives", d, n, small))
    times, peak = maldrek_sweep(s, bin_dir, work, where, s.slow_runs)
    label = "MALDREK, %s small archives, half of them old" % f"{n:,}"
    table.add(label + ", vs " + LOOP_PEER, median(times["ours"]),
              median(times["loop"]), peak, 0.6)
    table.add(label + ", vs " + MV_PEER, median(times["ours"]),
              median(times["mv"]), peak)
    shutil.rmtree(where)

    n, mb = s.big_archives, s.big_megabytes
    log("MALDREK: %d archives of %d MB" % (n, mb))
    where = maldrek_set(work, "big", lambda d: run_fixture("big", d, n, mb))
    times, peak = maldrek_sweep(s, bin_dir, work, where, s.slow_runs)
    label = "MALDREK, %d old archives of %d MB" % (n, mb)
    table.add(label + ", vs " + LOOP_PEER, median(times["ours"]),
              median(times["loop"]), peak, 0.8)
    table.add(label + ", vs " + MV_PEER, median(times["ours"]),
              median(times["mv"]), peak)
    shutil.rmtree(where)

    if floor:
        for n in s.floor_archives:
            floor_case(s, bin_dir, floor, work, small, n, table)

    scale_series(s, bin_dir, work, small, "archives", s.scale,
                 "MALDREK: %s and %s archives in one directory",
                 "MALDREK, time per archive at %s archives, half of them "
                 "old, vs its own at %s in the same rounds", table)
    scale_series(s, bin_dir, work, small, "photos", s.long_names,
                 "MALDREK: %s and %s archives named "
                 "photos-from-trip-NNNNN.zip",
                 "MALDREK, time per archive at %s archives named "
                 "photos-from-trip-NNNNN.zip, half of them old, vs its own "
                 "at %s in the same rounds", table)


def floor_case(s, bin_dir, floor, work, small, n, table):
    log("MALDREK: %d small archives against the floor" % n)
    where = maldrek_set(work, "floor%d" % n,
                        lambda d: run_fixture("archives", d, n, small))
    ours = "%s/maldrek SRC 1995 DEST" % bin_dir
    theirs = "%s maldrek src 1995 dest" % floor
    prepare = "sh reset.sh"
    rounds = s.rounds if n <= 10_000 else 1
    times = hyperfine(where, [("ours", ours, prepare),
                              ("floor", theirs, prepare)], 1, rounds,
                      warmup=0)
    moved = old_archives(where)
    check_exit(where, "sh -c 'sh reset.sh && %s'" % theirs, moved % 256)
    check_sweep(where, moved)
    peak = peak_kib(where, ours, prepare, expect=moved % 256)
    check_sweep(where, moved)
    target = 2.0 if n <= 10_000 else 2.5
    table.add("MALDREK, %s small archives, half of them old, vs %s"
              % (f"{n:,}", FLOOR_PEER), median(times["ours"]),
              median(times["floor"]), peak, target)
    shutil.rmtree(where)


def scale_series(s, bin_dir, work, small, kind, counts, what, label, table):
    """MALDREK's time per archive at the larger count against the smaller,
    both sizes run in the same hyperfine rounds."""
    wheres = {}
    for n in counts:
        wheres[n] = maldrek_set(work, "%s%d" % (kind, n),
                                lambda d, n=n: run_fixture(kind, d, n, small))
    log(what % tuple(f"{n:,}" for n in counts))
    ours = "%s/maldrek SRC 1995 DEST" % bin_dir
    commands = [(n, "sh -c 'cd %s && %s'" % (shlex.quote(wheres[n]), ours),
                 "sh %s" % shlex.quote(os.path.join(wheres[n], "reset.sh")))
                for n in counts]
    times = hyperfine(work, commands, 1, s.scale_rounds, warmup=0)
    per_archive = {n: median(times[n]) / n for n in counts}
    peaks = {}
    for n in counts:
        moved = old_archives(wheres[n])
        peaks[n] = peak_kib(wheres[n], ours, "sh reset.sh",
                            expect=moved % 256)
        check_sweep(wheres[n], moved)
        shutil.rmtree(wheres[n])
    per_archive_row(table, per_archive, peaks, counts, label)


def per_archive_row(table, per_archive, peaks, counts, label):
    low, high = counts
    ratio = per_archive[high] / per_archive[low]
    table.add_text(
        label % (f"{high:,}", f"{low:,}"),
        format_time(per_archive[high]), format_time(per_archive[low]),
        "%.2f×" % ratio, "%.1f MiB" % (peaks[high] / 1024),
        ("≤ 1.2× met" if ratio <= 1.2 else "≤ 1.2× MISSED"))
    table.verdicts.append(ratio <= 1.2)


def copy_case(s, bin_dir, work, table):
    """The interpreter's COPY of one large file, which the host's file copy
    service does, against cp; both make the copy durable."""
    if s.quick:
        return
    log("COPY: one file of 1 GB")
    where = os.path.join(work, "copy")
    os.makedirs(os.path.join(where, "dest"))
    big = os.path.join(where, "big.zip")
    with open(big, "wb") as f:
        block = os.urandom(1 << 20)
        for _ in range(1024):
            f.write(block)
    os.utime(big, (788918400, 788918400))
    ours = "%s/cmdinterp '/C copy big.zip dest'" % bin_dir
    peer = "sh -c 'cp -p big.zip dest/ && sync dest/big.zip'"
    prepare = "rm -f dest/big.zip"
    times = hyperfine(where, [("ours", ours, prepare), ("peer", peer, prepare)],
                      3, s.rounds, warmup=0)
    peak = peak_kib(where, ours, prepare)
    table.add("COPY of a 1 GB file vs cp -p and sync", median(times["ours"]),
              median(times["peer"]), peak, 1.1)
    shutil.rmtree(where)


def sorvelin_case(s, bin_dir, work, table):
    log("SORVELIN")
    where = os.path.join(work, "sorvelin")
    os.makedirs(where)
    ours = "%s/sorvelin 'C:\\DATA\\REPORTS\\1994\\SALES.TXT'" % bin_dir
    peer = ("sh -c 'printf \"@ECHO OFF\\r\\nSET TESTFILE=SALES.TXT\\r\\n\" "
            "> SORVELIN.BAT'")
    times = hyperfine(where, [("ours", ours, None), ("peer", peer, None)],
                      s.fast_runs * 2, s.rounds)
    for command in (peer, ours):
        peak = peak_kib(where, command)
        with open(os.path.join(where, "SORVELIN.BAT"), "rb") as f:
            written = f.read()
        if written != b"@ECHO OFF\r\nSET TESTFILE=SALES.TXT\r\n":
            sys.exit("%s wrote %r" % (command, written))
    table.add("SORVELIN vs `sh -c 'printf ... > SORVELIN.BAT'` writing the "
              "same two lines", median(times["ours"]),
              median(times["peer"]), peak, 1.5)


def counting_batch(digits, body):
    """A batch file that runs `body` 10 ** digits times: each round counts
    one up in decimal digits kept in variables, by SET, IF and GOTO to the
    label the digit names (a batch file has no arithmetic)."""
    names = "UTHK"[:digits]
    lines = ["@ECHO OFF"] + ["SET %s=0" % n for n in names] + [":LOOP"]
    lines += body
    lines += ["GOTO %s%%%s%%" % (names[0], names[0]), ":NEXT"]
    counter = "".join("%%%s%%" % n for n in reversed(names))
    lines += ['IF NOT "%s"=="%s" GOTO LOOP' % (counter, "0" * digits),
              "GOTO END"]
    for i, n in enumerate(names):
        for d in range(10):
            lines += [":%s%d" % (n, d), "SET %s=%d" % (n, (d + 1) % 10)]
            if d == 9 and i + 1 < len(names):
                lines.append("GOTO %s%%%s%%" % (names[i + 1], names[i + 1]))
            else:
                lines.append("GOTO NEXT")
    lines += [":END", "ECHO %s %%TESTFILE%%" % counter]
    return "\r\n".join(lines) + "\r\n"


def counting_shell(digits, body):
    """The same count in bash: one case per digit, the carry nested."""
    names = "uthk"[:digits]
    def step(i):
        n = names[i]
        carry = step(i + 1) if i + 1 < len(names) else ""
        return ("case $%s in 9) %s=0; %s ;; *) %s=$((%s+1)) ;; esac"
                % (n, n, carry, n, n))
    counter = "".join("$%s" % n for n in reversed(names))
    text = " ".join("%s=0" % n for n in names) + "\nTESTFILE=\n"
    text += "while :; do\n" + body + "  " + step(0) + "\n"
    text += '  if [ "%s" = "%s" ]; then break; fi\ndone\n' % (counter,
                                                             "0" * digits)
    text += 'printf "%%s %%s\\r\\n" "%s" "$TESTFILE"\n' % counter
    return text


def batch_cases(s, bin_dir, work, table):
    """The batch loops against the same count in dash, the shell that runs
    sh scripts on Debian, and in bash, measured in the same rounds."""
    log("Batch files")
    where = os.path.join(work, "batch")
    os.makedirs(where)
    rounds = "100" if s.quick else "1,000"
    cases = [
        ("LOOP", 4, [], "",
         "a batch loop of 10,000 rounds of SET, IF and GOTO vs %s running "
         "the same count", {"dash": 1.0, "bash": 1.0}, "0000 \r\n"),
        ("SORV", 2 if s.quick else 3, ["SORVELIN %1", "CALL SORVELIN.BAT"],
         '  %s/sorvelin "$1"\n'
         '  while IFS= read -r line; do\n'
         '    case $line in "SET TESTFILE="*) TESTFILE=${line#SET TESTFILE=}'
         '; TESTFILE=${TESTFILE%%?} ;; esac\n'
         '  done < SORVELIN.BAT\n' % bin_dir,
         rounds + " rounds of SORVELIN %%1 and CALL SORVELIN.BAT vs %s "
         "running sorvelin and reading the value back",
         {"dash": 1.0, "bash": 1.2},
         ("00" if s.quick else "000") + " SALES.TXT\r\n"),
    ]
    shells = [shell for shell in ("dash", "bash") if shutil.which(shell)]
    for name, digits, body, shell_body, label, targets, expected in cases:
        with open(os.path.join(where, name + ".BAT"), "w", newline="") as f:
            f.write(counting_batch(digits, body))
        with open(os.path.join(where, name + ".sh"), "w") as f:
            f.write(counting_shell(digits, shell_body))
        ours = "%s/cmdinterp %s.BAT SALES.TXT" % (bin_dir, name)
        peers = [(shell, "%s %s.sh SALES.TXT" % (shell, name))
                 for shell in shells]
        for command in [ours] + [peer for _, peer in peers]:
            done = subprocess.run(shlex.split(command), cwd=where,
                                  stdout=subprocess.PIPE)
            if done.returncode != 0 or done.stdout != expected.encode():
                sys.exit("%s printed %r" % (command, done.stdout))
        runs = s.fast_runs if digits < 3 or not body else s.slow_runs
        times = hyperfine(where, [("ours", ours, None)] +
                          [(shell, peer, None) for shell, peer in peers],
                          runs, s.rounds)
        peak = peak_kib(where, ours)
        for shell, _ in peers:
            table.add(label % shell, median(times["ours"]),
                      median(times[shell]), peak, targets[shell])


def in_process_cases(s, bench_exe, work, table):
    log("In process: ReadLine and the lister")
    out = os.path.join(work, "gbench.json")
    argv = [bench_exe, "--benchmark_out=" + out, "--benchmark_out_format=json",
            "--benchmark_min_time=%s" % ("0.1" if s.quick else "1"),
            "--benchmark_repetitions=%d" % (1 if s.quick else 3)]
    env = dict(os.environ, BENCH_WORK_DIR=work)
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, env=env)
    with open(out) as f:
        runs = json.load(f)["benchmarks"]
    by_name = {}
    for run in runs:
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") != "median":
                continue
            name = run["run_name"]
        else:
            if s.quick is False and "repetitions" in run and \
                    run.get("repetitions", 1) > 1:
                continue
            name = run["name"]
        by_name[name] = run
    for name, run in sorted(by_name.items()):
        seconds = run["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3,
                                      "s": 1}[run["time_unit"]]
        if "bytes_per_second" in run:
            rate = run["bytes_per_second"] / 1e6
            verdict = format_time(seconds) + " a pass"
            if name.startswith("BM_ReadLine"):
                met = rate >= 1000
                table.verdicts.append(met)
                verdict += ("; ≥ 1 GB/s met" if met else "; ≥ 1 GB/s MISSED")
            table.add_text(run.get("label") or name, "%.0f MB/s" % rate, "–",
                           "–", "–", verdict)
        else:
            table.add_text(run.get("label") or name, format_time(seconds),
                           "–", "–", "–", "–")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--full", action="store_true")
    parser.add_argument("--floor")
    parser.add_argument("--bin", required=True)
    parser.add_argument("--bench-exe")
    parser.add_argument("--doc")
    args = parser.parse_args()
    s = Settings(args.quick, args.full)
    os.environ.pop("COMSPEC", None)

    table = Table()
    with tempfile.TemporaryDirectory(prefix="bench.") as work:
        brantole_cases(s, args.bin, args.floor, work, table)
        maldrek_cases(s, args.bin, args.floor, work, table)
        copy_case(s, args.bin, work, table)
        sorvelin_case(s, args.bin, work, table)
        batch_cases(s, args.bin, work, table)
        if args.bench_exe:
            in_process_cases(s, args.bench_exe, work, table)

    cores = os.cpu_count()
    stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    heading = "%s, %d cores%s" % (stamp, cores,
                                  ", quick set" if args.quick else
                                  ", full set" if args.full else "")
    text = table.markdown()
    print(heading)
    print()
    print(text)
    if args.doc:
        with open(os.path.join(HERE, "performance_head.md")) as f:
            head = f.read()
        with open(args.doc, "w") as f:
            f.write(head.replace("@WHEN@", heading).rstrip("\n") + "\n\n")
            f.write(text + "\n")
    missed = table.verdicts.count(False)
    if missed:
        log("%d target(s) missed" % missed)


if __name__ == "__main__":
    main()
