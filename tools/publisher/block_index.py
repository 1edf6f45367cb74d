"""The block index written beside a large game file (FILE.vbix), so that an
updater holding an older copy fetches only the blocks it lacks.

Every integer little-endian: "VBIX", version u32 (1), the file's size u64,
the block size u32; then per block, in file order, its weak sum u32 and the
first 16 bytes of its SHA-256. The last block may be short. See README.md.
"""

import hashlib
import itertools
import struct

SUFFIX = ".vbix"
DEFAULT_FROM = 4 * 1024 * 1024

MAGIC = b"VBIX"
VERSION = 1
MIN_BLOCK_SIZE = 64 * 1024
MAX_BLOCK_SIZE = 4 * 1024 * 1024
MOST_BLOCKS = 8192
STRONG_SIZE = 16


def block_count(file_size, block_size):
    return -(-file_size // block_size)


def block_size_for(file_size):
    """The smallest power of two from 64 KiB that cuts the file into at most 8192 blocks, at most 4 MiB."""
    size = MIN_BLOCK_SIZE
    while size < MAX_BLOCK_SIZE and block_count(file_size, size) > MOST_BLOCKS:
        size *= 2
    return size


def weak_sum(block):
    """rsync's two 16-bit sums: the bytes' sum low, the sum of the running sums high."""
    # The running sums' sum weighs each byte by how many bytes from it to the end.
    a = sum(block)
    b = sum(itertools.accumulate(block))
    return (a & 0xFFFF) | ((b & 0xFFFF) << 16)


class Builder:
    """The index of a file of known size, fed its bytes in pieces of any length."""

    def __init__(self, file_size):
        self.file_size = file_size
        self.block_size = block_size_for(file_size)
        self.pending = bytearray()
        self.fed = 0
        self.out = bytearray(struct.pack("<4sIQI", MAGIC, VERSION, file_size, self.block_size))

    def _add(self, block):
        self.out += struct.pack("<I", weak_sum(block)) + hashlib.sha256(block).digest()[:STRONG_SIZE]

    def update(self, data):
        self.fed += len(data)
        view = memoryview(data)
        if self.pending:
            wanted = self.block_size - len(self.pending)
            self.pending += view[:wanted]
            view = view[wanted:]
            if len(self.pending) < self.block_size:
                return
            self._add(bytes(self.pending))
            self.pending.clear()
        whole = len(view) - len(view) % self.block_size
        for at in range(0, whole, self.block_size):
            self._add(view[at:at + self.block_size].tobytes())
        self.pending += view[whole:]

    def finish(self):
        """The index's bytes; ValueError when the bytes fed are not the size given."""
        if self.fed != self.file_size:
            raise ValueError("%d bytes read, %d expected: the file changed while being read"
                             % (self.fed, self.file_size))
        if self.pending:
            self._add(bytes(self.pending))
            self.pending.clear()
        return bytes(self.out)
