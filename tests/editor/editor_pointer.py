#!/usr/bin/env python3
"""The clip editor on a real X display (Xvfb), driven with the pointer and the keyboard as a
user would (xdotool), looked at from the screen (ffmpeg's x11grab), and its result converted
and measured with ffmpeg:

  1. The program (zaderoza, sample disc) opens the editor from its Crop button; both panes
     show moving pictures; dragging the crop frame's corner changes the result pane.
  2. The editor on its own (zaderoza-editor-driver, which writes the values OK left) on the
     shapes disc (a white square on grey, 4:3): pause, drag the crop frame's
     bottom-right corner, step a frame: the result pane changes; type a start on the trim page,
     drag the volume to its end, OK.
  3. The values the editor left are converted with zaderoza-cli: the file holds exactly that
     crop (the square's edges where the crop puts them), lasts the trimmed length within one
     frame, and a volume of 512 is 6 dB (twice) louder than 256.

Pixel places are the editor's layout (ui/model/SkinLayout.h, namespace editor).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

PROFILE = "H.264/MPEG-4 AVC Video(*.mp4)"
WAV_PROFILE = "53"   # WAV-Waveform Audio(*.wav), 48000 Hz
# The main window's Crop button (its top-left corner and half its size), window pixels.
CROP_BUTTON = (248 + 54, 40 + 28)
# The editor's layout, window pixels.
SOURCE_AREA = (14, 70, 380, 284)
PREVIEW_AREA = (406, 70, 380, 284)
PLAY = (14 + 18, 408 + 18)
TRIM_TAB = (14 + 50, 38 + 14)
START_EDIT = (76 + 46, 466 + 13)
SET_START = (174 + 20, 467 + 12)
VOLUME = (586, 417, 200, 18)
OK = (608 + 42, 552 + 15)

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def xdo(*args):
    return run("xdotool", *[str(a) for a in args])


def find_window(timeout=20, name="Clip editor"):
    end = time.time() + timeout
    while time.time() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            geometry = xdo("getwindowgeometry", "--shell", ids[0])
            values = dict(line.split("=") for line in geometry.split())
            return ids[0], int(values["X"]), int(values["Y"])
        time.sleep(0.2)
    raise SystemExit(f"no window '{name}' appeared")


def grab(origin, rect):
    """The screen's grey levels in rect (window pixels) as rows of bytes."""
    x, y, w, h = rect
    raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "x11grab", "-video_size", f"{w}x{h}", "-i",
                          f"{os.environ['DISPLAY']}+{origin[0] + x},{origin[1] + y}", "-frames:v", "1",
                          "-f", "rawvideo", "-pix_fmt", "gray", "-"], check=True, capture_output=True).stdout
    return [raw[r * w:(r + 1) * w] for r in range(h)]


def mean(rows):
    return sum(sum(r) for r in rows) / max(1, sum(len(r) for r in rows))


def difference(a, b):
    return sum(abs(p - q) for ra, rb in zip(a, b) for p, q in zip(ra, rb)) / max(1, sum(len(r) for r in a))


def click(origin, at):
    xdo("mousemove", "--sync", origin[0] + at[0], origin[1] + at[1], "click", "1")
    time.sleep(0.3)


def drag(origin, start, end, steps=8):
    xdo("mousemove", "--sync", origin[0] + start[0], origin[1] + start[1])
    time.sleep(0.2)
    xdo("mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdo("mousemove", "--sync", origin[0] + x, origin[1] + y)
        time.sleep(0.05)
    xdo("mouseup", "1")
    time.sleep(0.3)


def start_editor(args, disc, result):
    driver = os.path.join(args.bin, "zaderoza-editor-driver")
    process = subprocess.Popen([driver, disc, "1", PROFILE, "1", result], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    window, x, y = find_window()
    return process, window, (x, y)


def frame(path, seconds, width, height):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", path, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "gray", "-"], check=True, capture_output=True).stdout
    return [raw[r * width:(r + 1) * width] for r in range(height)]


def mean_volume(path):
    out = subprocess.run(["ffmpeg", "-v", "info", "-i", path, "-af", "volumedetect", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    return float(re.search(r"mean_volume: (-?[\d.]+) dB", out).group(1))


def probe(path, entry):
    return run("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of", "csv=p=0", path).strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--discs", required=True)
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    if not args.inner:
        # A display of our own, with room for the 800 x 596 window.
        return subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable, __file__, "--bin", args.bin,
                                "--discs", args.discs, "--inner"])

    work = tempfile.mkdtemp(prefix="zdr-editor-")
    sample = os.path.join(args.discs, "sample", "disc.iso")
    shapes = os.path.join(args.discs, "shapes-ntsc", "disc.iso")

    # 1. The program's Crop button opens the editor; moving pictures in both panes.
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([os.path.join(args.bin, "zaderoza"), sample], cwd=home, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, mx, my = find_window(name="ZaDeroza")
    time.sleep(2.0)   # the splash, then the title list with Title_01 selected
    click((mx, my), CROP_BUTTON)
    window, x, y = find_window()
    origin = (x, y)
    check(True, "the Crop button opens the clip editor")
    time.sleep(2.0)
    first = [grab(origin, SOURCE_AREA), grab(origin, PREVIEW_AREA)]
    time.sleep(0.5)
    second = [grab(origin, SOURCE_AREA), grab(origin, PREVIEW_AREA)]
    for name, a, b in zip(("source", "result"), first, second):
        check(mean(b) > 20, f"the {name} pane shows a picture (mean grey {mean(b):.0f})")
        check(difference(a, b) > 2, f"the {name} pane's picture moves (mean change {difference(a, b):.1f})")
    click(origin, PLAY)    # Pause sits where Play is
    time.sleep(0.3)
    before = grab(origin, PREVIEW_AREA)
    drag(origin, (390, 316), (250, 250))   # the 16:9 view's bottom-right corner, (393, 318)
    time.sleep(0.8)
    after = grab(origin, PREVIEW_AREA)
    check(difference(before, after) > 4, f"the dragged crop reaches the result pane (mean change {difference(before, after):.1f})")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    xdo("key", "Escape")
    time.sleep(0.5)
    gone = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Clip editor"], capture_output=True).stdout.strip()
    check(not gone, "Escape closes the editor")
    program.terminate()
    program.wait(timeout=10)

    # 2. Crop with the mouse, trim and volume on the shapes disc.
    result = os.path.join(work, "result.txt")
    process, window, origin = start_editor(args, shapes, result)
    time.sleep(1.2)
    click(origin, PLAY)    # Pause sits where Play is
    time.sleep(0.3)
    before = grab(origin, PREVIEW_AREA)
    # The 4:3 source view fills the area's height: its bottom-right corner is at about (393, 354).
    corner = (390, 351)
    drag(origin, corner, (corner[0] - 135, corner[1] - 30))
    time.sleep(0.8)   # paused: the editor shows the picture again with the new crop
    after = grab(origin, PREVIEW_AREA)
    check(difference(before, after) > 4, f"the result pane follows the dragged crop (mean change {difference(before, after):.1f})")
    click(origin, TRIM_TAB)
    click(origin, START_EDIT)
    xdo("key", "ctrl+a")
    xdo("type", "--delay", "40", "00:00:01")
    click(origin, SET_START)
    vx, vy, vw, vh = VOLUME
    drag(origin, (vx + vw - 2, vy + vh // 2), (vx + vw + 60, vy + vh // 2), steps=3)
    click(origin, OK)
    check(process.wait(timeout=10) == 0, "OK closes the editor")
    values = [int(v) for v in open(result).read().split()]
    start, length, left, top, right, bottom, zoom, volume = values[:8]
    print(f"editor left: trim {start} + {length} ms, crop ({left}, {top}, {right}, {bottom}), zoom {zoom}, volume {volume}")
    check(start == 1000, "the typed start is the trim's start")
    check((left, top) == (0, 0) and 400 < right < 495 and 380 < bottom < 460, "the dragged corner moved right and bottom")
    check(volume == 512, "the volume dragged to its end is 512")

    # 3. The conversion of what the editor left.
    def convert(vol, folder, profile=PROFILE):
        os.makedirs(folder, exist_ok=True)
        run(os.path.join(args.bin, "zaderoza-cli"), "convert", shapes, "--title", "1", "--profile", profile, "--out", folder,
            "--trim-start", f"{start / 1000:.3f}", "--trim-length", f"{length / 1000:.3f}",
            "--crop", f"{left},{top},{right},{bottom}", "--zoom", ["keep", "full", "16:9", "4:3"][zoom],
            "--volume", str(vol), "--force")
        return os.path.join(folder, next(f for f in os.listdir(folder) if f.startswith("Title_01")))

    loud = convert(volume, os.path.join(work, "loud"))
    duration = float(run("ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", loud))
    check(abs(duration - length / 1000) <= 1 / 29.97 + 0.002,
          f"the file lasts the trimmed length within one frame ({duration:.3f} s for {length / 1000:.3f} s)")

    width, height = (int(v) for v in probe(loud, "stream=width,height").split(","))
    picture = frame(loud, 0.5, width, height)
    # Keep Original: the crop's displayed shape (NTSC 4:3 pixels are 8:9) fitted into the frame.
    ratio = (right - left) * 8 / 9 / (bottom - top)
    if ratio < width / height:
        shown_w, shown_h = ratio * height, height
    else:
        shown_w, shown_h = width, width / ratio
    x0, y0 = (width - shown_w) / 2, (height - shown_h) / 2

    def at(sx, sy):
        """Where source pixel (sx, sy) lands in the file's picture."""
        return int(x0 + (sx - left) / (right - left) * shown_w), int(y0 + (sy - top) / (bottom - top) * shown_h)

    def luma(x, y):
        return picture[y][x]

    # The square: columns 225 ... 495, rows 120 ... 360 of the 720 x 480 source.
    mid_y = at(0, 240)[1]
    sq_left, sq_top = at(225, 120)
    _, sq_bottom = at(0, 360)
    pic_right = int(x0 + shown_w)
    print(f"file {width}x{height}: picture columns {x0:.0f}..{pic_right}, square from column {sq_left}, rows {sq_top}..{sq_bottom}")
    check(luma(int(x0) // 2, mid_y) < 30, "black band left of the cropped picture")
    check(90 < luma(sq_left - 8, mid_y) < 170 and luma(sq_left + 8, mid_y) > 200, "the square's left edge where the crop puts it")
    check(luma(pic_right - 4, mid_y) > 200, "the crop's right edge cuts through the square")
    check(luma(min(width - 1, pic_right + 6), mid_y) < 30, "nothing of the source right of the crop")
    check(90 < luma(sq_left + 40, sq_top - 8) < 170 and luma(sq_left + 40, sq_top + 8) > 200, "the square's top edge")
    check(luma(sq_left + 40, sq_bottom - 8) > 200 and 90 < luma(sq_left + 40, min(height - 1, sq_bottom + 8)) < 170,
          "the square's bottom edge, with the grey the crop keeps below it")

    # The level, in a lossless file (a lossy coder's own changes stay out of the figure).
    loud_wav = convert(volume, os.path.join(work, "loud-wav"), WAV_PROFILE)
    normal_wav = convert(256, os.path.join(work, "normal-wav"), WAV_PROFILE)
    gain = mean_volume(loud_wav) - mean_volume(normal_wav)
    check(5.8 < gain < 6.2, f"volume 512 doubles the level ({gain:+.2f} dB against 256)")

    print(f"{len(failures) == 0 and 'all passed' or str(len(failures)) + ' failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
