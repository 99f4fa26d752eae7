"""Prints, for each benchmark group, the ratio of our time to each peer's time.

Benchmarks are named "<group>/<variant>[/<arguments>]"; the variant "orlit" is ours. A ratio below 1 means
that our code is faster than the peer; "orlit/peer = 2.00x" means ours takes twice the peer's time.
Counters that a benchmark reports (for example a gap in milliseconds) are printed beside the times.
"""
import json
import sys


def main(path):
    with open(path) as f:
        data = json.load(f)
    groups = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        if len(parts) < 2:
            continue
        key = (parts[0], "/".join(parts[2:]))
        groups.setdefault(key, {})[parts[1]] = b
    if not groups:
        return
    print("-- ratios (our time / peer time; below 1 means ours is faster)")
    for (group, args), variants in sorted(groups.items()):
        ours = variants.get("orlit")
        label = group + ("/" + args if args else "")
        if ours is None:
            continue
        for name, peer in sorted(variants.items()):
            if name == "orlit":
                continue
            ratio = ours["real_time"] / peer["real_time"] if peer["real_time"] else float("inf")
            print(f"   {label:40s} orlit/{name:24s} = {ratio:8.3f}x")


if __name__ == "__main__":
    for p in sys.argv[1:]:
        main(p)
