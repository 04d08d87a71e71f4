#!/usr/bin/env bash
# Review tool for the symbol art: draws every catalogue symbol, assembled from its children, on one sheet
# with its name and its catalogue rectangle (dashed), and checks that each drawing's painted pixels reach
# exactly the edges of its catalogued rectangle (within 0.5 px), so measured bounds and hit areas hold.
#
#   scripts/contact-sheet.sh [sheet.png]   write the sheet (default: contact-sheet.png) and run the check
#   scripts/contact-sheet.sh --check       run the check only; exits non-zero on a mismatch
#
# Needs rsvg-convert (librsvg2-bin) and python3.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="contact-sheet.png"
mode="sheet"
if [ "${1:-}" = "--check" ]; then mode="check"; elif [ -n "${1:-}" ]; then out="$1"; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$root/assets/symbols/catalogue.tsv" "$work" "$mode" "$out" <<'PY'
import csv, os, re, struct, subprocess, sys, zlib

catalogue, work, mode, out = sys.argv[1:5]
base = os.path.dirname(catalogue)

with open(catalogue, newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f, delimiter="\t"))

symbols = {}
for r in rows:
    symbols.setdefault(r["symbol"], []).append(r)


def read_png_alpha(path):
    """Alpha plane of an 8-bit RGBA PNG as rows of bytes (the only kind rsvg-convert writes)."""
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "expected 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, prev, alpha = zlib.decompress(idat), width * 4, bytearray(width * 4), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        alpha.append(line[3::4])
        prev = line
    return width, height, alpha


def svg_root(path):
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"<\?xml[^>]*\?>", "", text).strip()
    m = re.match(r"<svg\b([^>]*)>(.*)</svg>\s*$", text, re.S)
    return m.group(1), m.group(2)


def with_ids(body, prefix):
    body = re.sub(r'id="([^"]+)"', lambda m: f'id="{prefix}{m.group(1)}"', body)
    body = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{prefix}{m.group(1)})", body)
    return re.sub(r'href="#([^"]+)"', lambda m: f'href="#{prefix}{m.group(1)}"', body)


def drawing_rows():
    return [r for r in rows if r["kind"] in ("drawing", "clip", "bitmap")]


def check():
    bad = 0
    for r in drawing_rows():
        l, t, w, h = (float(r[k]) for k in ("left", "top", "width", "height"))
        path = os.path.join(base, r["source"])
        attrs, body = svg_root(path)
        vb = re.search(r'viewBox="([^"]+)"', attrs).group(1).split()
        if any(abs(float(a) - b) > 1e-6 for a, b in zip(vb, (l, t, w, h))):
            print(f"VIEWBOX  {r['source']}: {' '.join(vb)} != {l} {t} {w} {h}")
            bad += 1
        # Render with a margin around the rectangle: paint outside it would be cut off in use.
        m, k = 30.0, 4.0
        probe = os.path.join(work, "probe.svg")
        with open(probe, "w", encoding="utf-8") as f:
            f.write(f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                    f'viewBox="{l - m} {t - m} {w + 2 * m} {h + 2 * m}" '
                    f'width="{(w + 2 * m) * k}" height="{(h + 2 * m) * k}">{body}</svg>')
        png = os.path.join(work, "probe.png")
        subprocess.run(["rsvg-convert", "-o", png, probe], check=True)
        pw, ph, alpha = read_png_alpha(png)
        ys = [y for y in range(ph) if any(v > 8 for v in alpha[y])]
        xs = [x for x in range(pw) if any(alpha[y][x] > 8 for y in ys)]
        ink = (xs[0] / k + l - m, ys[0] / k + t - m, (xs[-1] + 1) / k + l - m, (ys[-1] + 1) / k + t - m)
        want = (l, t, l + w, t + h)
        off = max(abs(a - b) for a, b in zip(ink, want))
        flag = "ok      " if off <= 0.5 else "BOUNDS  "
        bad += off > 0.5
        print(f"{flag}{r['symbol']:<22}{r['source']:<32}ink {ink[0]:8.2f} {ink[1]:8.2f} {ink[2]:8.2f} {ink[3]:8.2f}"
              f"   table {want[0]:8.2f} {want[1]:8.2f} {want[2]:8.2f} {want[3]:8.2f}")
    return bad


def matrix(r):
    return tuple(float(r[k]) for k in ("a", "b", "c", "d", "tx", "ty"))


def bounds(name):
    xs, ys = [], []
    for r in symbols[name]:
        a, b, c, d, tx, ty = matrix(r)
        if r["kind"] == "symbol":
            l, t, rt, bt = bounds(r["source"])
        elif r["kind"] == "empty":
            continue
        else:
            l, t = float(r["left"]), float(r["top"])
            rt, bt = l + float(r["width"]), t + float(r["height"])
        for x, y in ((l, t), (rt, t), (l, bt), (rt, bt)):
            xs.append(a * x + c * y + tx)
            ys.append(b * x + d * y + ty)
    return min(xs), min(ys), max(xs), max(ys)


counter = [0]


def assemble(name):
    parts = []
    for r in symbols[name]:
        a, b, c, d, tx, ty = matrix(r)
        if r["kind"] == "symbol":
            inner = assemble(r["source"])
        elif r["kind"] == "empty":
            inner = '<circle r="4" fill="none" stroke="#d0206f" stroke-width="1.5"/>'
        else:
            counter[0] += 1
            _, body = svg_root(os.path.join(base, r["source"]))
            l, t, w, h = (r[k] for k in ("left", "top", "width", "height"))
            inner = (f'<svg x="{l}" y="{t}" width="{w}" height="{h}" viewBox="{l} {t} {w} {h}">'
                     f'{with_ids(body, f"s{counter[0]}-")}</svg>')
        parts.append(f'<g transform="matrix({a} {b} {c} {d} {tx} {ty})">{inner}</g>')
    return "".join(parts)


def sheet():
    cell, label, cols = 260, 34, 6
    names = list(symbols)
    rows_n = (len(names) + cols - 1) // cols
    parts = []
    for i, name in enumerate(names):
        cx, cy = (i % cols) * cell, (i // cols) * (cell + label)
        l, t, r, b = bounds(name)
        s = min((cell - 20) / (r - l), (cell - 20) / (b - t))
        ox, oy = cx + (cell - (r - l) * s) / 2 - l * s, cy + (cell - (b - t) * s) / 2 - t * s
        parts.append(f'<rect x="{cx + 2}" y="{cy + 2}" width="{cell - 4}" height="{cell + label - 4}" '
                     f'fill="#f4f4f4" stroke="#ccc"/>')
        parts.append(f'<g transform="translate({ox} {oy}) scale({s})">{assemble(name)}'
                     f'<rect x="{l}" y="{t}" width="{r - l}" height="{b - t}" fill="none" stroke="#d0206f" '
                     f'stroke-width="{1 / s}" stroke-dasharray="{4 / s} {3 / s}"/></g>')
        parts.append(f'<text x="{cx + cell / 2}" y="{cy + cell + 20}" text-anchor="middle" '
                     f'font-family="DejaVu Sans" font-size="14">{name} ({r - l:.2f} x {b - t:.2f})</text>')
    svg = os.path.join(work, "sheet.svg")
    with open(svg, "w", encoding="utf-8") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                f'width="{cols * cell}" height="{rows_n * (cell + label)}">'
                f'<rect width="100%" height="100%" fill="white"/>{"".join(parts)}</svg>')
    subprocess.run(["rsvg-convert", "-o", out, svg], check=True)
    print(f"sheet written to {out}")


if mode == "sheet":
    sheet()
sys.exit(1 if check() else 0)
PY
