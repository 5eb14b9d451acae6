#!/usr/bin/env python3
"""Builds the benchmark's fixture sets in a directory.

  fixtures.py members DIR N      DIR/x.zip with N members; the last is LASTONE.TXT
  fixtures.py archives DIR N SRC N copies of the archive SRC as DIR/aNNNNN.zip,
                                 each its own file; the odd ones dated
                                 1990-01-01, the even ones 2020-01-01
  fixtures.py photos DIR N SRC   N copies of the archive SRC as
                                 DIR/photos-from-trip-NNNNN.zip, dated as
                                 the archives above
  fixtures.py big DIR N MB       N archives of MB megabytes of stored random
                                 data as DIR/bigNN.zip, dated 1990-01-01
"""

import os
import random
import shutil
import sys
import time
import zipfile

OLD = time.mktime((1990, 1, 1, 12, 0, 0, 0, 0, -1))
NEW = time.mktime((2020, 1, 1, 12, 0, 0, 0, 0, -1))


def dated(i):
    """Half the archives of a set are old enough to move, half stay."""
    return OLD if i % 2 else NEW


def members(directory, count):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "x.zip")
    info_date = (1994, 3, 14, 12, 30, 0)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        for i in range(1, count):
            info = zipfile.ZipInfo("DATA/F%07d.TXT" % i, info_date)
            z.writestr(info, b"")
        z.writestr(zipfile.ZipInfo("DATA/LASTONE.TXT", info_date), b"last\r\n")


def archives(directory, count, source):
    os.makedirs(directory, exist_ok=True)
    width = max(4, len(str(count)))
    for i in range(1, count + 1):
        path = os.path.join(directory, "a%0*d.zip" % (width, i))
        shutil.copyfile(source, path)
        os.utime(path, (dated(i), dated(i)))


def photos(directory, count, source):
    os.makedirs(directory, exist_ok=True)
    for i in range(1, count + 1):
        path = os.path.join(directory, "photos-from-trip-%05d.zip" % i)
        shutil.copyfile(source, path)
        os.utime(path, (dated(i), dated(i)))


def big(directory, count, megabytes):
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(6)
    for i in range(1, count + 1):
        path = os.path.join(directory, "big%02d.zip" % i)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
            info = zipfile.ZipInfo("DATA.BIN", (1989, 6, 1, 0, 0, 0))
            z.writestr(info, rng.randbytes(megabytes * 1024 * 1024))
        os.utime(path, (OLD, OLD))


def main(argv):
    kind = argv[1]
    if kind == "members":
        members(argv[2], int(argv[3]))
    elif kind == "archives":
        archives(argv[2], int(argv[3]), argv[4])
    elif kind == "photos":
        photos(argv[2], int(argv[3]), argv[4])
    elif kind == "big":
        big(argv[2], int(argv[3]), int(argv[4]))
    else:
        sys.exit("unknown fixture kind: " + kind)


if __name__ == "__main__":
    main(sys.argv)
