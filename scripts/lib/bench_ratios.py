"""Prints, for each benchmark group, the ratio of our figures to each peer's.

Benchmarks are named "<group>/<variant>[/<arguments>]"; the variant "orlit" is ours. For the time, a ratio
below 1 means that our code is faster than the peer ("orlit/peer = 2.00x": ours takes twice the peer's time).
Counters that both report (for example the longest event-loop gap, max_gap_ms) get a ratio line of their own.
"""
import json
import sys

# Fields of Google Benchmark's JSON that are not user counters.
STANDARD_FIELDS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
    "error_occurred", "error_message", "aggregate_name", "aggregate_unit", "bytes_per_second",
    "items_per_second",
}


def counters(benchmark):
    return {k: v for k, v in benchmark.items()
            if k not in STANDARD_FIELDS and isinstance(v, (int, float)) and not isinstance(v, bool)}


def ratio(a, b):
    return a / b if b else float("inf")


def main(path):
    with open(path) as f:
        data = json.load(f)
    benchmarks = data.get("benchmarks", [])
    # With repetitions, compare the means; otherwise the single runs.
    means = [b for b in benchmarks if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "mean"]
    chosen = means if means else [b for b in benchmarks if b.get("run_type") != "aggregate"]
    groups = {}
    for b in chosen:
        parts = b.get("run_name", b["name"]).split("/")
        if len(parts) < 2:
            continue
        key = (parts[0], "/".join(parts[2:]))
        groups.setdefault(key, {})[parts[1]] = b
    lines = []
    for (group, args), variants in sorted(groups.items()):
        ours = variants.get("orlit")
        if ours is None:
            continue
        label = group + ("/" + args if args else "")
        for name, peer in sorted(variants.items()):
            if name == "orlit":
                continue
            lines.append(f"   {label:40s} orlit/{name:24s} time    = {ratio(ours['real_time'], peer['real_time']):8.3f}x")
            ours_counters, peer_counters = counters(ours), counters(peer)
            for counter in sorted(set(ours_counters) & set(peer_counters)):
                value = ratio(ours_counters[counter], peer_counters[counter])
                lines.append(f"   {label:40s} orlit/{name:24s} {counter} = {value:8.3f}x"
                             f"  ({ours_counters[counter]:.4g} vs {peer_counters[counter]:.4g})")
    if lines:
        print("-- ratios (ours / peer; for times below 1 means ours is faster)")
        print("\n".join(lines))


if __name__ == "__main__":
    for p in sys.argv[1:]:
        main(p)
