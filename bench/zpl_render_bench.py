#!/usr/bin/python3
"""quillon-preview against zpl-renderer-js on the carrier labels, side by side in one run.

  zpl_render_bench.py PREVIEW NPM_DIR LABELS_DIR WORK_DIR RUNS DPMM...

For each resolution, RUNS rounds: in each, quillon-preview draws every label as its own process
(start, drawing, PNG) and zpl-renderer-js draws every label in one Node process after a warm-up call
(the two take turns going first). A label's time is the median of its rounds; each renderer's figure
is the median, fastest and slowest label. At 8 dots/mm both renderings (the first picture of each
stream with any ink, as the reference is) are measured against the reference pictures by compare.py.
"""
import json, os, shutil, statistics, subprocess, sys, threading, time

import numpy as np
from PIL import Image

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
WIDTH_MM, HEIGHT_MM = 101.6, 203.2  # 4 x 8 in, as the reference pictures
PROCESS_TIMEOUT_S = 120


def label_names(labels):
    return sorted(f[:-4] for f in os.listdir(labels) if f.endswith(".zpl"))


def timed_run(args):
    """(exit status, ms) of a process from its start to its end. Waits blocking (subprocess's wait with a
    timeout polls with growing sleeps, which rounds short runs up); a timer kills it after the limit."""
    start = time.perf_counter()
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watchdog = threading.Timer(PROCESS_TIMEOUT_S, process.kill)
    watchdog.start()
    status = process.wait()
    elapsed = (time.perf_counter() - start) * 1e3
    watchdog.cancel()
    return status, elapsed


def spawn_overhead_ms(rounds=50):
    """What starting and waiting for a process costs here (/bin/true), included in the preview's times."""
    return statistics.median(timed_run(["/bin/true"])[1] for _ in range(rounds))


def print_fixed_costs(preview, work, rounds=30):
    """What the preview costs whatever the label: its start alone (--version), and a blank label drawn
    and written as a PNG, at each size."""
    os.makedirs(work, exist_ok=True)
    blank = os.path.join(work, "blank.zpl")
    with open(blank, "w") as f:
        f.write("^XA^XZ")
    version = statistics.median(timed_run([preview, "--version"])[1] for _ in range(rounds))
    line = f"quillon-preview --version: {version:.2f} ms; a blank label (^XA^XZ, one PNG):"
    for dpmm in (8, 12, 24):
        args = [preview, "--quiet", "--size", "4x8in", "--dpmm", str(dpmm), "--out", os.path.join(work, "blank"), blank]
        line += f" {statistics.median(timed_run(args)[1] for _ in range(rounds)):.2f} ms at {dpmm}"
    print(line + " dots/mm")


def run_preview(preview, labels, out, dpmm):
    """{name: ms or None}: each label drawn by its own quillon-preview process."""
    os.makedirs(out, exist_ok=True)
    times = {}
    for name in label_names(labels):
        args = [preview, "--quiet", "--size", "4x8in", "--dpmm", str(dpmm), "--out", os.path.join(out, name),
                os.path.join(labels, name + ".zpl")]
        status, elapsed = timed_run(args)
        # Exit 1 is a label with something malformed, still drawn; 2 is a usage or I/O error.
        times[name] = elapsed if status in (0, 1) else None
    return times


def run_js(npm_dir, labels, out, dpmm):
    """{name: ms or None}: every label drawn in one Node process, after its warm-up call."""
    os.makedirs(out, exist_ok=True)
    done = subprocess.run(["node", os.path.join(BENCH_DIR, "zpl_renderer_js_bench.cjs"), npm_dir, labels, out, str(dpmm),
                           str(WIDTH_MM), str(HEIGHT_MM)], capture_output=True, text=True,
                          timeout=PROCESS_TIMEOUT_S * 10)
    if done.returncode != 0:
        sys.exit(f"zpl_render_bench: zpl-renderer-js failed: {done.stderr.strip()}")
    times = {name: None for name in label_names(labels)}
    errors = {}
    for line in done.stdout.splitlines():
        row = json.loads(line)
        times[row["name"]] = row.get("ms")
        if "error" in row:
            errors[row["name"]] = row["error"]
    return times, errors


def picture_order(file_name):
    parts = file_name[:-4].split("-")[-2:]
    return [int(p) if p.isdigit() else 0 for p in parts]


def choose_pictures(out, labels, chosen):
    """Copies each label's first picture with any ink (else its first) to CHOSEN/NAME.png; how many."""
    shutil.rmtree(chosen, ignore_errors=True)
    os.makedirs(chosen)
    count = 0
    for name in label_names(labels):
        files = sorted((f for f in os.listdir(out) if f.startswith(name + "-") and f.endswith(".png")
                        and f[len(name) + 1:-4].replace("-", "").isdigit()), key=picture_order)
        paths = [os.path.join(out, f) for f in files]
        inked = [p for p in paths if (np.asarray(Image.open(p).convert("L")) < 128).any()]
        if paths:
            shutil.copy((inked or paths)[0], os.path.join(chosen, name + ".png"))
            count += 1
    return count


def compare(labels, chosen):
    done = subprocess.run(["/usr/bin/python3", os.path.join(labels, "compare.py"), labels, chosen, "--json"],
                          capture_output=True, text=True, timeout=1800)
    if done.returncode != 0:
        sys.exit(f"zpl_render_bench: compare.py failed: {done.stderr.strip()}")
    return json.loads(done.stdout)


def per_label_medians(rounds):
    """{name: median ms over the rounds, or None when any round failed to draw it}."""
    names = rounds[0].keys()
    return {n: None if any(r[n] is None for r in rounds) else statistics.median(r[n] for r in rounds) for n in names}


def spread(medians):
    values = [v for v in medians.values() if v is not None]
    return (statistics.median(values), min(values), max(values)) if values else (None, None, None)


def ms(value):
    return "-" if value is None else f"{value:.1f}" if value >= 10 else f"{value:.2f}"


def print_times(dpmm, quillon, js):
    print(f"\n## {dpmm} dots/mm: time per label, ms (median of the rounds)\n")
    print("| label | quillon-preview | zpl-renderer-js | ratio |")
    print("|---|---:|---:|---:|")
    ratios = []
    for name in quillon:
        q, j = quillon[name], js.get(name)
        ratio = q / j if q is not None and j else None
        if ratio is not None:
            ratios.append(ratio)
        print(f"| {name} | {ms(q)} | {ms(j)} | {'-' if ratio is None else f'1/{1 / ratio:.0f}'} |")
    (qm, qlo, qhi), (jm, jlo, jhi) = spread(quillon), spread(js)
    print(f"\n{dpmm} dots/mm: quillon-preview median {ms(qm)} ms ({ms(qlo)}-{ms(qhi)}); zpl-renderer-js median "
          f"{ms(jm)} ms ({ms(jlo)}-{ms(jhi)}); ratio of medians 1/{jm / qm:.0f}; "
          f"per label: median 1/{1 / statistics.median(ratios):.0f}, worst 1/{1 / max(ratios):.0f}; "
          f"labels at most 1/20: {sum(r <= 0.05 for r in ratios)}/{len(ratios)}")
    return qm, qlo, qhi, jm, jlo, jhi


def print_quality(rows_by_renderer, drawn_by_renderer, times_by_renderer, labels):
    total = len(label_names(labels))
    print("\n## 8 dots/mm against the reference pictures (compare.py)\n")
    print("| renderer | labels drawn | diff under 5 % | mean diff | barcodes read back as in the reference "
          "| time per label |")
    print("|---|---|---|---|---|---|")
    for renderer, rows in rows_by_renderer.items():
        done = [r for r in rows.values() if r]
        median_ms, low, high = times_by_renderer[renderer]
        print(f"| {renderer} | {drawn_by_renderer[renderer]}/{total} | {sum(r['diff'] < 5 for r in done)} | "
              f"{np.mean([r['diff'] for r in done]):.2f} % | {sum(r['codes_ok'] for r in done)}/"
              f"{sum(r['codes_ref'] for r in done)} | median {ms(median_ms)} ms ({ms(low)}-{ms(high)}) |")
    print("\nPer label: diff % (barcodes read as in the reference)\n")
    print("| label | " + " | ".join(rows_by_renderer) + " |")
    print("|---|" + "---:|" * len(rows_by_renderer))
    for name in label_names(labels):
        cells = []
        for rows in rows_by_renderer.values():
            r = rows.get(name)
            cells.append("no picture" if not r else f"{r['diff']:.2f} ({r['codes_ok']}/{r['codes_ref']})"
                         + ("" if r["size_ok"] else " size differs"))
        print(f"| {name} | " + " | ".join(cells) + " |")


def main():
    preview, npm_dir, labels, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
    resolutions = [int(d) for d in sys.argv[6:]] or [8, 12, 24]
    shutil.rmtree(work, ignore_errors=True)
    print(f"{len(label_names(labels))} labels from {labels}, 4 x 8 in, {runs} rounds per resolution; "
          f"starting a process (/bin/true) costs {spawn_overhead_ms():.2f} ms here (in the preview's times)")
    print_fixed_costs(preview, work)
    for dpmm in resolutions:
        quillon_rounds, js_rounds, js_errors = [], [], {}
        for round_number in range(runs):
            # Each round writes over the last; the two take turns going first.
            q_out, j_out = os.path.join(work, f"quillon-{dpmm}"), os.path.join(work, f"js-{dpmm}")
            order = ["quillon", "js"] if round_number % 2 == 0 else ["js", "quillon"]
            for renderer in order:
                if renderer == "quillon":
                    quillon_rounds.append(run_preview(preview, labels, q_out, dpmm))
                else:
                    times, errors = run_js(npm_dir, labels, j_out, dpmm)
                    js_rounds.append(times)
                    js_errors.update(errors)
        quillon, js = per_label_medians(quillon_rounds), per_label_medians(js_rounds)
        figures = print_times(dpmm, quillon, js)
        for name, error in sorted(js_errors.items()):
            print(f"zpl-renderer-js threw on {name}: {error}")
        if dpmm != 8:
            continue
        rows, drawn = {}, {}
        for renderer, out, medians in (("quillon-preview", q_out, quillon), ("zpl-renderer-js 3.4.0", j_out, js)):
            chosen = os.path.join(work, f"chosen-{renderer.split()[0]}")
            choose_pictures(out, labels, chosen)
            rows[renderer] = compare(labels, chosen)
            drawn[renderer] = sum(v is not None and rows[renderer].get(n) is not None for n, v in medians.items())
        print_quality(rows, drawn, {"quillon-preview": figures[0:3], "zpl-renderer-js 3.4.0": figures[3:6]}, labels)


if __name__ == "__main__":
    main()
