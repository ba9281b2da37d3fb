#!/usr/bin/python3
"""Draws each carrier label of the reference set with quillon-preview (4 x 8 in at 8 dots/mm, as the
reference pictures) and holds each picture's diff against its reference under the label's limit.

  zpl_labels_test.py PREVIEW LABELS_DIR LIMITS_FILE WORK_DIR

The picture compared is the first of the label's stream that has any ink (a stream may open with an
empty label, as the reference does). Barcodes read as in the reference are reported, not judged.
"""
import json, os, shutil, subprocess, sys, time

import numpy as np
from PIL import Image


def read_limits(path, column):
    """Each label's limit (and the mean's) from its column: 1 without the barcode part, 2 with it."""
    limits, mean = {}, None
    for line in open(path):
        line = line.split("#")[0].split()
        if not line:
            continue
        if line[0] == "mean":
            mean = float(line[column])
        else:
            limits[line[0]] = float(line[column])
    return limits, mean


def barcodes_built(preview, work):
    """Whether the preview's interpreter has its barcode part: without it a ^B field says so."""
    probe = subprocess.run([preview, "--quiet", "--out", os.path.join(work, "probe"), "-"], input=b"^XA^BCN,20^FD12^FS^XZ",
                           capture_output=True, timeout=60)
    return b"barcodes not built" not in probe.stderr


def first_inked(paths):
    for path in paths:
        if (np.asarray(Image.open(path).convert("L")) < 128).any():
            return path
    return paths[0] if paths else None


def picture_order(name):
    parts = name[:-4].split("-")[-2:]
    return [int(p) if p.isdigit() else 0 for p in parts]


def main():
    preview, labels, limits_file, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    raw, chosen = os.path.join(work, "raw"), os.path.join(work, "chosen")
    os.makedirs(raw)
    os.makedirs(chosen)
    with_barcodes = barcodes_built(preview, work)
    limits, mean_limit = read_limits(limits_file, 2 if with_barcodes else 1)
    print("barcode part " + ("built: limits with barcodes" if with_barcodes else "not built: limits without barcodes"))
    times = {}
    names = sorted(f[:-4] for f in os.listdir(labels) if f.endswith(".zpl"))
    for name in names:
        start = time.monotonic()
        subprocess.run([preview, "--quiet", "--size", "4x8in", "--dpmm", "8", "--out", os.path.join(raw, name),
                        os.path.join(labels, name + ".zpl")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        times[name] = time.monotonic() - start
        pictures = sorted((f for f in os.listdir(raw) if f.startswith(name + "-") and f.endswith(".png")
                           and f[len(name) + 1:-4].replace("-", "").isdigit()), key=picture_order)
        picture = first_inked([os.path.join(raw, f) for f in pictures])
        if picture:
            shutil.copy(picture, os.path.join(chosen, name + ".png"))
    result = subprocess.run(["/usr/bin/python3", os.path.join(labels, "compare.py"), labels, chosen, "--json"],
                            capture_output=True, text=True, timeout=600)
    rows = json.loads(result.stdout)
    failed = []
    print(f"{'label':22s} {'diff %':>7s} {'limit':>6s} {'codes':>6s} {'ms':>6s}")
    for name in names:
        row = rows.get(name)
        limit = limits.get(name)
        if row is None:
            failed.append(f"{name}: no picture")
            continue
        codes = f"{row['codes_ok']}/{row['codes_ref']}"
        print(f"{name:22s} {row['diff']:7.2f} {limit if limit is not None else '-':>6} {codes:>6s} {times[name] * 1000:6.0f}")
        if limit is None:
            failed.append(f"{name}: no limit in {limits_file}")
        elif row["diff"] > limit:
            failed.append(f"{name}: diff {row['diff']:.2f} % over its limit {limit} %")
        if not row["size_ok"]:
            failed.append(f"{name}: picture size differs from the reference")
    diffs = [r["diff"] for r in rows.values() if r]
    mean = float(np.mean(diffs)) if diffs else 100.0
    print(f"mean diff {mean:.2f} % (limit {mean_limit}); under 5 %: {sum(d < 5 for d in diffs)}/{len(names)}; "
          f"barcodes {sum(r['codes_ok'] for r in rows.values() if r)}/{sum(r['codes_ref'] for r in rows.values() if r)}")
    if mean_limit is not None and mean > mean_limit:
        failed.append(f"mean diff {mean:.2f} % over its limit {mean_limit} %")
    for line in failed:
        print("FAIL " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
