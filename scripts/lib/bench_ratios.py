"""Prints, for each benchmark group, what our figures are beside the group's other variants, saying for
each line what kind of figure it is and which way is better.

Benchmarks are named "<group>/<variant>[/<arguments>]"; the variant "orlit" is ours, and every other
variant of the same group and arguments is compared with it. The other variant is one of three kinds
(KINDS below, the one place that names them):
  peer ratio    another implementation of the same work: our time / the peer's time; below 1 ours is faster.
  growth ratio  our own code on a smaller input: our time on the large input / on the small one; the
                input's growth (10x) means linear cost, more means worse than linear.
  floor ratio   a floor that no implementation can beat (a memcpy of the same bytes, the same event loop
                with nothing to do, the same end while the server is silent): our time / the floor's; 1 is
                the floor itself.
For all three a lower figure is better. Counters that both variants report (for example the longest
event-loop gap, max_gap_ms) get a line of their own, with both values; they are costs as well.
"""
import fnmatch
import json
import sys

# (group pattern, variant) -> kind; any other variant is a peer. The growth groups' small variant holds
# a tenth of the large one's pairs (bench/util_bench.cpp).
KINDS = [
    ("*_growth", "pairs10000", "growth ratio", "10 is linear growth"),
    ("*", "memcpy", "floor ratio", "1 is a plain copy"),
    ("eventLoopGap", "idle", "floor ratio", "1 is the idle loop"),
    ("endChecker", "quiet", "floor ratio", "1 is a silent server"),
]
PEER = ("peer ratio", "below 1 ours is faster")

# Fields of Google Benchmark's JSON that are not user counters.
STANDARD_FIELDS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
    "error_occurred", "error_message", "aggregate_name", "aggregate_unit", "bytes_per_second",
    "items_per_second",
}


def kind_of(group, variant):
    for pattern, name, kind, meaning in KINDS:
        if name == variant and fnmatch.fnmatchcase(group, pattern):
            return kind, meaning
    return PEER


def counters(benchmark):
    return {k: v for k, v in benchmark.items()
            if k not in STANDARD_FIELDS and isinstance(v, (int, float)) and not isinstance(v, bool)}


def ratio(a, b):
    return a / b if b else float("inf")


def ratio_lines(groups):
    lines = []
    for (group, args), variants in sorted(groups.items()):
        ours = variants.get("orlit")
        if ours is None:
            continue
        label = group + ("/" + args if args else "")
        for name, other in sorted(variants.items()):
            if name == "orlit":
                continue
            kind, meaning = kind_of(group, name)
            pair = f"orlit/{name}"
            value = ratio(ours["real_time"], other["real_time"])
            lines.append(f"   {label:40s} {kind:12s} {pair:30s} time = {value:8.3f}x  ({meaning}; lower is better)")
            ours_counters, other_counters = counters(ours), counters(other)
            for counter in sorted(set(ours_counters) & set(other_counters)):
                value = ratio(ours_counters[counter], other_counters[counter])
                lines.append(f"   {label:40s} {kind:12s} {pair:30s} {counter} = {value:8.3f}x"
                             f"  ({ours_counters[counter]:.4g} vs {other_counters[counter]:.4g}; lower is better)")
    return lines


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
    lines = ratio_lines(groups)
    if lines:
        print("-- ours beside the other variants (lower is better for every figure):")
        print("   peer ratio   = our time / another implementation's; below 1 ours is faster")
        print("   growth ratio = our time on the large input / on one a tenth as large; 10 is linear")
        print("   floor ratio  = our time / a floor nothing can beat (memcpy, idle loop, silent server); 1 is the floor")
        print("\n".join(lines))


if __name__ == "__main__":
    for p in sys.argv[1:]:
        main(p)
