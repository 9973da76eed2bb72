"""The files measured: random bytes with two text markers, and a sparse file."""

import os
import shutil

MiB = 1024 * 1024
GiB = 1024 * MiB
TiB = 1024 * GiB

# Letters and digits only, so that every editor's search prompt takes them
# as they are. In random bytes a 12-byte text turns up by chance once in
# 2^96 positions: each marker is found where it was put and nowhere else.
MARK_END = b"MARKERATEND1"
MARK_TOP = b"MARKERATTOP2"
# The forward search runs from the start to the marker near the end, the
# backward search from the end to the marker near the start: both cross the
# whole file.
END_GAP = 100  # bytes after the end marker
TOP_AT = 100  # address of the top marker


def end_mark_at(size):
    return size - END_GAP - len(MARK_END)


class TestFile:
    def __init__(self, path, size, label):
        self.path = path
        self.size = size
        self.label = label
        # The editors are started in the file's folder with its short name:
        # one of them stops for a key when its status line cannot hold the
        # name, and users open files that way anyway.
        self.folder = os.path.dirname(path)
        self.name = os.path.basename(path)


def size_label(size):
    for unit, name in ((TiB, "TiB"), (GiB, "GiB"), (MiB, "MiB")):
        if size >= unit and size % unit == 0:
            return "%d %s" % (size // unit, name)
    return "%d B" % size


def short_name(size):
    return size_label(size).replace(" ", "").lower()


def make_random(folder, size):
    """Random bytes of the size given, with both markers in place."""
    path = os.path.join(folder, short_name(size) + ".bin")
    chunk = 16 * MiB
    with open(path, "wb") as out:
        left = size
        while left > 0:
            count = min(chunk, left)
            out.write(os.urandom(count))
            left -= count
        out.seek(TOP_AT)
        out.write(MARK_TOP)
        out.seek(end_mark_at(size))
        out.write(MARK_END)
    return TestFile(path, size, size_label(size))


def make_sparse(folder, sizes, name="sparse.bin", markers=False):
    """The largest of the sizes the file system takes as a sparse file, all
    hole; with markers, the two markers are its only data, so that a search
    crosses the whole file's holes to find one."""
    path = os.path.join(folder, name)
    for size in sizes:
        try:
            with open(path, "wb") as out:
                out.truncate(size)
                if markers:
                    out.seek(TOP_AT)
                    out.write(MARK_TOP)
                    out.seek(end_mark_at(size))
                    out.write(MARK_END)
            return TestFile(path, size, size_label(size) + " sparse")
        except OSError:
            continue
    return None


def many_markers(folder, size, marker, step):
    """Random bytes with marker every step bytes: a search's next match is
    always near."""
    path = os.path.join(folder, "markers.bin")
    content = bytearray(os.urandom(size))
    for at in range(0, size - len(marker), step):
        content[at : at + len(marker)] = marker
    with open(path, "wb") as out:
        out.write(content)
    return TestFile(path, size, size_label(size) + ", a match every %d B" % step)


def differing_copy(test_file, at=None):
    """A copy of the file whose byte at the address given (the last one by
    default) differs, and nothing else."""
    at = test_file.size - 1 if at is None else at
    path = test_file.path + (".last-byte" if at == test_file.size - 1 else ".byte-%d" % at)
    shutil.copyfile(test_file.path, path)
    with open(path, "r+b") as out:
        out.seek(at)
        old = out.read(1)[0]
        out.seek(at)
        out.write(bytes([(old + 1) % 256]))
    return TestFile(path, test_file.size, test_file.label)


def into_page_cache(test_file):
    with open(test_file.path, "rb") as source:
        while source.read(16 * MiB):
            pass
