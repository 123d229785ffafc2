"""Reads the report of GNU time -v: wall seconds and peak resident memory in MB."""


def read(path):
    timing = {}
    for line in open(path):
        key, _, value = line.strip().rpartition(": ")
        timing[key] = value
    clock = timing["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
    wall = sum(float(part) * 60 ** i for i, part in enumerate(reversed(clock)))
    return wall, int(timing["Maximum resident set size (kbytes)"]) / 1024


def read_cpu(path):
    """Wall seconds, CPU seconds (user + system) and peak resident memory in MB."""
    wall, rss = read(path)
    timing = {}
    for line in open(path):
        key, _, value = line.strip().rpartition(": ")
        timing[key] = value
    return wall, float(timing["User time (seconds)"]) + float(timing["System time (seconds)"]), rss
