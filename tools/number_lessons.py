# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the number lesson template (content/templates/number_lesson/manifest.json) and the
# ten modules made from it (content/modules/Koravi_S7 … S11 and S21 … S25, manifest.json),
# with each numeral's strokes in the order a child is taught to write them.
#
# Those eleven files are generated: never edit them by hand, since the next run writes over
# them. Change this script, run it and commit what it writes:
#     python3 tools/number_lessons.py
# With --check it writes nothing and fails, naming each file, when a committed file differs
# from what it would write (CTest runs it so).
import json, math, os, sys

from generated import NOTE_KEY, finish, note
from numerals import numeral_fit, mark_on, ink_on
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'content')
K = 30  # points on each numeral's path

def line(a, b):
    return [a, b]
def arc(cx, cy, rx, ry, a0, a1, steps=40):
    return [(cx + rx*math.cos(math.radians(a0 + (a1-a0)*i/steps)),
             cy + ry*math.sin(math.radians(a0 + (a1-a0)*i/steps))) for i in range(steps+1)]
def quad(p0, p1, p2, steps=30):
    return [((1-t)**2*p0[0]+2*(1-t)*t*p1[0]+t*t*p2[0], (1-t)**2*p0[1]+2*(1-t)*t*p1[1]+t*t*p2[1])
            for t in [i/steps for i in range(steps+1)]]
def join(*parts):
    out = []
    for p in parts:
        out += p if not out else p[1:] if out[-1] == p[0] else p
    return out

# Strokes in a 400 x 480 box, in the order a child is taught to write them.
STROKES = {
 1: [join(line((140, 130), (205, 60)), line((205, 60), (205, 440)))],
 2: [join(arc(200, 165, 100, 100, 180, 360), quad((300, 165), (290, 270), (95, 440)), line((95, 440), (320, 440)))],
 3: [join(arc(195, 150, 95, 90, -160, 90), arc(195, 340, 110, 100, -90, 150))],
 4: [join(line((240, 60), (80, 320)), line((80, 320), (330, 320))), line((250, 170), (250, 440))],
 5: [join(line((125, 60), (110, 225)), quad((110, 225), (200, 170), (270, 240)), arc(190, 330, 100, 105, -40, 140)),
     line((125, 60), (305, 60))],
 6: [join(quad((290, 70), (130, 120), (105, 330)), arc(205, 345, 100, 95, 180, 540))],
 7: [join(line((90, 60), (320, 60)), line((320, 60), (160, 440)))],
 8: [join(arc(200, 150, 85, 85, -20, -270), arc(200, 340, 105, 100, -90, 270), arc(200, 150, 85, 85, 90, -20))],
 9: [join(arc(205, 160, 95, 95, 0, -360), line((300, 160), (285, 440)))],
 10: [join(line((45, 120), (110, 60)), line((110, 60), (110, 440))), arc(275, 250, 85, 190, -90, -450)],
}

def length(p):
    return sum(math.dist(p[i], p[i+1]) for i in range(len(p)-1))
def resample(p, m):
    total = length(p); out = []; seg = 0; acc = 0.0
    for j in range(m):
        target = total * j / (m-1)
        while seg < len(p)-2 and acc + math.dist(p[seg], p[seg+1]) < target:
            acc += math.dist(p[seg], p[seg+1]); seg += 1
        d = math.dist(p[seg], p[seg+1]) or 1
        t = min(1, max(0, (target-acc)/d))
        out.append((p[seg][0]+(p[seg+1][0]-p[seg][0])*t, p[seg][1]+(p[seg+1][1]-p[seg][1])*t))
    return out
def path_params(n):
    strokes = STROKES[n]; lens = [length(s) for s in strokes]; total = sum(lens)
    counts = [max(3, round(K*l/total)) for l in lens]; counts[0] += K - sum(counts)
    params = {}; k = 1; written = []
    for si, (s, c) in enumerate(zip(strokes, counts)):
        # the pencil reaches point k on frame 2 + 2(k - 1): the frames where each stroke begins and ends
        params[f'sf{si+1}'] = 2 + 2 * (k - 1); params[f'se{si+1}'] = 2 + 2 * (k + c - 2)
        pts = resample(s, c)
        for j, (x, y) in enumerate(pts):
            params[f'x{k}'] = round(x + 20, 1); params[f'y{k}'] = round(y + 30, 1)
            if k < K: params[f't{k}'] = j < c-1
            k += 1
        written.append(' '.join(f"{params[f'x{i}']:g},{params[f'y{i}']:g}" for i in range(k - c, k)))
    # the same points once more as one text, for logic that follows the strokes (x,y x,y;x,y …)
    params['strokes'] = ';'.join(written)
    params['twoStrokes'] = 1 if len(strokes) > 1 else 0
    if len(strokes) == 1: params.update(sf2=0, se2=0)
    return params

WORDS = ['', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten']
COLOURS = ['', '#E63946', '#F4A261', '#E9C46A', '#2A9D8F', '#457B9D', '#8E6CBF', '#E76F9A', '#00A6A6', '#9C6644', '#264653']
THINGS = ['', 'shared/art/star.svg', 'art/thing_apple.svg', 'art/thing_fish.svg', 'art/thing_flower.svg',
          'art/thing_ladybird.svg', 'art/thing_apple.svg', 'art/thing_flower.svg', 'art/thing_fish.svg',
          'shared/art/star.svg', 'art/thing_ladybird.svg']
STATIONS = {7: (1, 5, 10, 14, 21, 26), 8: (1, 6, 11, 15, 22, 27), 9: (1, 5, 10, 14, 21, 25), 10: (1, 5, 10, 14, 21, 25),
            11: (1, 5, 10, 14, 21, 26), 21: (1, 5, 10, 14, 21, 26), 22: (1, 5, 10, 14, 21, 26), 23: (1, 5, 10, 14, 21, 26),
            24: (1, 5, 10, 14, 21, 27), 25: (1, 5, 10, 14, 21, 25)}
# slide: late dot clip, its arming frame, dot clip arming at once, pen clip, second pen clip
REPLAY = {7: ('m4_46', 27, 'm4copy_52', 'm5_53', 'm5copy_60'), 8: ('m4_45', 27, 'm4copy_51', 'm5_52', None),
          9: ('m4_45', 28, 'm4copy2_51', 'm5_52', None), 10: ('m4_45', 28, 'm4copy_51', 'm5_52', None),
          11: ('m4_45', 28, 'm4copy_51', 'm5_52', None), 21: ('m4_47', 28, 'm4copy_53', 'm5_54', 'm5copy_61'),
          22: ('m4_47', 28, 'm4copy_53', 'm5_54', 'm5copy_61'), 23: ('m4_46', 28, 'm4copy_52', 'm5copy2_60', None),
          24: ('m4_46', 28, 'm4copy_52', 'm5_53', None), 25: ('m4_46', 28, 'm4copy_52', 'm5_53', None)}

# where a numeral stands in a shape: its size at one digit, so "10" is set to stay inside
NUMERAL_SIZES = {'big': 400, 'ghost': 170, 'model': 120}
def numeral_sizes(numeral):
    p = {}
    for name, size in NUMERAL_SIZES.items():
        p[name + 'Size'], p[name + 'Down'] = numeral_fit(numeral, size)
    return p

CREAM = '#FFF8E7'  # the room's wall behind the words
def readable_marks(colour):
    # the arrow on a station button, and a word in the number's colour on the wall
    return {'arrow': mark_on(colour), 'colourInk': ink_on(colour, CREAM)}

def module_params(slide):
    n = slide - 6 if slide <= 11 else slide - 15
    s = STATIONS[slide]; r = REPLAY[slide]
    p = {'slide': slide, 'n': n, 'numeral': str(n), 'word': WORDS[n], 'colour': COLOURS[n],
         'thing': THINGS[n], 'thingScale': 0.62 if 'star' in THINGS[n] else 1,
         'row1': min(n, 5), 'row2': max(n-5, 0), 'rows2': 1 if n > 5 else 0,
         's1': s[0], 's2': s[1], 's3': s[2], 's4': s[3], 's5': s[4], 'ld': s[5],
         'dotA': r[0], 'dotAArm': r[1], 'dotB': r[2], 'penA': r[3]}
    if slide == 11: p['dotAStart'] = True
    if r[4]: p.update(penB=r[4], penBOn=1)
    if slide <= 11: p.update(counterA='m2_34', counterB='m2copy_40')
    else: p.update(counterA='m2_35', counterB='m2copy2_41' if slide == 21 else 'm2copy_41')
    ss = {7: {'ssA': ('_1_55', 135), 'ssA2': ('_1mo_48', 85)}, 11: {'ssA': ('_5mo_47', 106)},
          21: {'ssA': ('_6mo_49', 100)}, 22: {'ssA': ('_7m_49', 76)}}.get(slide, {})
    for k, (name, stop) in ss.items():
        p[k] = name; p[k+'Stop'] = stop; p[k+'On'] = 1
    if slide == 11: p.update(ssB='m3_41', ssBStop=75, ssBStart=True, ssBSilence=False, ssBOn=1, ssC='m3copy_44', ssCOn=1)
    if slide == 21: p.update(ssB='m3copy2_43', ssBStop=75, ssBStart=False, ssBSilence=True, ssBOn=1)
    if slide == 10: p['info'] = 1
    # the ring round next waits for each station's voice (the dots count after their lead-in)
    # at the pencil the ring waits for the child's trace, which shows it at once; 20 s on it shows anyway
    p.update(glow1=72, glow2=r[1] + 34 + 10 * n + 24 + 12, glow3=480, glow4=60)
    p.update(path_params(n))
    p.update(numeral_sizes(p['numeral']))
    p.update(readable_marks(p['colour']))
    return p

# ---- the template ----
def hover(labels, face, faceSymbol):
    a, b = labels
    return {"frames": 9, "stopped": True, "labels": {a: 2, b: 6}, "actions": {"5": "stop", "9": "stop"},
            "layers": [{"name": "face", "spans": [{"name": "face", "symbol": faceSymbol,
                "keys": [{"frame": 2, "tween": True, "ease": 1}, {"frame": 5, "scale": 1.08},
                         {"frame": 6, "tween": True, "ease": 1}, {"frame": 9, "scale": 1}]}]}]}
def pop(name, symbol, x, y, f, last, scale=1.0, **extra):
    span = {"name": name, "symbol": symbol, "frames": [f, last], "x": x, "y": y, "scale": 0.3 * scale, "alpha": 0,
            "keys": [{"frame": f, "tween": True, "ease": 1}, {"frame": f"${{{f} + 5}}" if isinstance(f, str) else f + 5, "scale": scale, "alpha": 1}]}
    span.update(extra)
    return span
def sparkles(points, stopParam):
    # stars that pop in one after another, twinkle once and stay: a small celebration
    spans = []
    for j, (x, y, f, sc) in enumerate(points):
        spans.append({"name": f"sparkle{j+1}", "symbol": "sparkle", "x": x, "y": y, "scale": 0.2, "alpha": 0,
                      "keys": [{"frame": 1}, {"frame": f, "tween": True, "ease": 1},
                               {"frame": f + 8, "scale": sc * 1.25, "alpha": 1, "tween": True, "ease": 1},
                               {"frame": f + 16, "scale": sc, "rotation": 20, "tween": True, "ease": 1},
                               {"frame": f + 28, "rotation": 0}]})
    return spans
def self_stopping(stop, start, silence, points, frames=None):
    return {"frames": frames or stop, "class": "SelfStoppingClip",
            "params": {"stop": stop, "silenceOnStart": start, "silenceOnStop": silence},
            "layers": [{"name": "sparkles", "spans": sparkles(points, stop)}]}

def outlined(name, text, size, width, x, y, ring):
    # A navy ring round the numeral, so a pale one still stands out from its white card.
    S[f"{name}_fill"] = {"art": {"text": text, "size": size, "bold": True, "align": "centre", "width": width,
                                 "colour": "${colour}", "outline": "#1D3557", "outlineWidth": ring}}
    return [{"name": "fill", "symbol": f"{name}_fill", "x": x, "y": y}]
def progress():
    # five small dots at the bottom: the station the child is on is filled
    spans = []
    for k, station in enumerate(("s1", "s2", "s3", "s4", "s5", "ld")):
        here = min(k, 4)
        spans.append({"$repeat": 5, "$each": {"name": f"step_{station}_${{i}}", "symbol": "progress_dot", "frames": one(station),
                                               "x": "${960 + 44 * (i - 3) - 13}", "y": 832}})
        spans.append({"name": f"here_{station}", "symbol": "progress_here", "frames": one(station),
                      "x": 960 + 44 * (here - 2) - 13, "y": 832})
    return spans
def glows():
    # once a station's voice has ended, a ring round its next button shows where to go on
    return [{"name": f"glow{k}", "symbol": f"next_glow_{k}", "frames": one(f"s{k}"), "x": 1620, "y": 720} for k in range(1, 5)]

T = {"params": {
        "slide": 10, "n": 4, "numeral": "4", "word": "four", "colour": "#2A9D8F",
        "thing": "art/thing_flower.svg", "thingScale": 1, "row1": 4, "row2": 0, "rows2": 0,
        "s1": 1, "s2": 5, "s3": 10, "s4": 14, "s5": 21, "ld": 25,
        "dotA": "m4_45", "dotAArm": 28, "dotAStart": False, "dotB": "m4copy_51",
        "penA": "m5_52", "penB": "spare_pen", "penBOn": 0,
        "counterA": "m2_34", "counterB": "m2copy_40",
        "ssA": "spare_a", "ssAStop": 80, "ssAOn": 0, "ssA2": "spare_a2", "ssA2Stop": 80, "ssA2On": 0,
        "ssB": "spare_b", "ssBStop": 75, "ssBStart": False, "ssBSilence": True, "ssBOn": 0,
        "ssC": "spare_c", "ssCOn": 0, "info": 0,
        "glow1": 72, "glow2": 200, "glow3": 480, "glow4": 60},
     "format": "koravi-module", "version": 1, "root": "number_lesson",
     "sounds": {"this_is": "shared/voice/this_is_${word}.ogg", "count": "shared/voice/count_${word}.ogg",
                "colour": "shared/voice/colour_${word}.ogg",
                "write": "shared/voice/write_${word}.ogg", "pop": "shared/sounds/pop.ogg",
                "trace_now": "shared/voice/trace_${word}.ogg", "wrote": "shared/voice/wrote_${word}.ogg",
                "trace_start": "shared/voice/trace_start.ogg", "trace_down": "shared/voice/trace_down.ogg",
                "trace_across": "shared/voice/trace_across.ogg", "trace_round": "shared/voice/trace_round.ogg",
                "trace_up": "shared/voice/trace_up.ogg", "trace_watch": "shared/voice/trace_watch.ogg",
                "oops": "shared/sounds/oops.ogg", "chime": "shared/sounds/chime.ogg"},
     "symbols": {}}
T["params"].update(path_params(4))
T["params"].update(numeral_sizes("4"))
T["params"].update(readable_marks("#2A9D8F"))
S = T["symbols"]
one = lambda f: [f"${{{f}}}", f"${{{f}}}"]
S["number_lesson"] = {
    "frames": "${ld}", "labels": {"sl1": "${s1}", "sl2": "${s2}", "sl3": "${s3}", "sl4": "${s4}", "sl5": "${s5}", "loader": "${ld}"},
    "class": "StationNavigator", "params": {"slide": "${slide}"},
    "layers": [
        {"name": "background", "spans": [{"name": "backdrop", "symbol": "backdrop"}]},
        {"name": "station 1: meeting the number", "spans": [
            {"name": "meet", "symbol": "meet", "frames": one("s1")},
            {"$repeat": "${ssAOn}", "$each": {"name": "${ssA}", "symbol": "${ssA}", "frames": one("s1")}},
            {"$repeat": "${ssA2On}", "$each": {"name": "${ssA2}", "symbol": "${ssA2}", "frames": one("s1")}}]},
        {"name": "station 2: the dots", "spans": [
            {"name": "${dotA}", "symbol": "${dotA}", "frames": one("s2"), "x": 480, "y": 200}]},
        {"name": "station 3: the pencil", "spans": [
            {"name": "pen_voice", "symbol": "pen_voice", "frames": one("s3")},
            {"name": "${penA}", "symbol": "${penA}", "frames": one("s3"), "x": "${700 - 300 * penBOn}", "y": 160},
            {"$repeat": "${penBOn}", "$each": {"name": "${penB}", "symbol": "${penB}", "frames": one("s3"), "x": 1080, "y": 160}},
            {"$repeat": "${ssBOn}", "$each": {"name": "${ssB}", "symbol": "${ssB}", "frames": one("s3")}}]},
        {"name": "station 4: the balls", "spans": [
            {"name": "instruction", "symbol": "instruction", "frames": one("s4"), "x": 360, "y": 52},
            {"name": "${counterA}", "symbol": "${counterA}", "frames": one("s4"), "x": 180, "y": 160},
            {"name": "again", "symbol": "again", "frames": one("s4"), "x": 200, "y": 338},
            {"name": "${counterB}", "symbol": "${counterB}", "frames": one("s4"), "x": 180, "y": 420}]},
        {"name": "station 5: write it yourself", "spans": [
            {"name": "${dotB}", "symbol": "${dotB}", "frames": one("s5"), "x": 190, "y": 240, "scale": 0.8},
            {"name": "nijelikhi", "symbol": "nijelikhi", "frames": one("s5"), "x": 1420, "y": 420},
            {"$repeat": "${ssCOn}", "$each": {"name": "${ssC}", "symbol": "${ssC}", "frames": one("s5")}}]},
        {"name": "writing station", "spans": [{"name": "drawing_A", "symbol": "writing_slot", "frames": one("ld"), "x": 176, "y": 36},
            {"name": "model", "symbol": "model_card", "frames": one("ld"), "x": 1530, "y": 640},
            {"name": "reader", "symbol": "pad_reader", "frames": one("ld"), "x": 1530, "y": 640}]},
        {"name": "how far", "spans": progress()},
        {"name": "glow", "spans": glows()},
        {"name": "buttons", "spans": [
            {"name": "pre_btn", "symbol": "prev_button", "x": 300, "y": 720,
             # beside the board at the writing station, clear of a stroke near its edge
             "keys": [{"frame": "${ld}", "x": 1410, "y": 738}]},
            {"name": "nxt_btn", "symbol": "next_button", "x": 1620, "y": 720}]},
        {"name": "grown-ups", "spans": [
            # drawn twice as large, its parts half as large: the panel's fixed slide then
            # carries it from below the stage to wholly above the shell's band
            {"$repeat": "${info}", "$each": {"name": "TG_movcopy_60", "symbol": "TG_movcopy_60", "frames": [1, "${ld - 1}"],
                                             "x": 160, "y": 986, "scale": 2}}]}]}
S["backdrop"] = {"art": {"svg": "art/backdrop.svg"}}
S["progress_dot"] = {"art": {"svg": "art/progress_dot.svg"}}
S["progress_here"] = {"art": {"svg": "art/progress_here.svg"}}
S["model_card"] = {"art": {"svg": "art/model_card.svg"}, "layers": [{"name": "numeral", "spans": outlined("model", "${numeral}", "${modelSize}", 226, 0, "${modelDown - 12}", 4)}]}
S["next_glow_ring"] = {"art": {"svg": "art/next_glow.svg"}}
# one slow swell of a ring round the next button, again and again
S["next_glow_pulse"] = {"frames": 36, "layers": [{"name": "ring", "spans": [{"name": "ring", "symbol": "next_glow_ring", "alpha": 0,
    "keys": [{"frame": 1, "tween": True, "ease": 1}, {"frame": 12, "alpha": 0.9, "scale": 1.06, "tween": True, "ease": 1},
             {"frame": 30, "alpha": 0, "scale": 1.14}]}]}]}
for k in range(1, 5):
    S[f"next_glow_{k}"] = {"frames": f"${{glow{k}}}", "actions": {f"${{glow{k}}}": "stop"}, "layers": [{"name": "pulse", "spans": [
        {"name": "pulse", "symbol": "next_glow_pulse", "frames": [f"${{glow{k}}}", f"${{glow{k}}}"]}]}]}
S["writing_slot"] = {}
S["next_button"] = hover(("nxtOver", "nxtOut"), None, "next_face")
S["prev_button"] = hover(("nxtOver", "nxtOut"), None, "prev_face")
S["next_face"] = {"art": {"svg": "art/next_face.svg"}}
S["prev_face"] = {"art": {"svg": "art/prev_face.svg"}}

# station 1
things = []
for row, count, y in (("row1", "row1", "${410 - 90 * rows2}"), ("row2", "row2", 500)):
    base = 0 if row == "row1" else 5
    things.append({"$repeat": f"${{{count}}}", "$each": {
        "name": f"thing_{row}_${{i}}", "symbol": "thing", "frames": [f"${{10 + 5 * ({base} + i - 1)}}", 60],
        "x": f"${{1310 + 166 * (i - ({count} + 1) / 2)}}", "y": y, "scale": 0.3, "alpha": 0,
        "keys": [{"frame": f"${{10 + 5 * ({base} + i - 1)}}", "tween": True, "ease": 1},
                 {"frame": f"${{15 + 5 * ({base} + i - 1)}}", "scale": 1, "alpha": 1}]}})
S["meet"] = {"frames": 60, "sounds": {"2": "this_is"}, "actions": {"60": "stop"}, "layers": [
    {"name": "card", "spans": [{"name": "card", "symbol": "meet_card", "x": 200, "y": 220, "alpha": 0,
        "keys": [{"frame": 1, "tween": True, "ease": 1}, {"frame": 10, "y": 180, "alpha": 1}]}]},
    {"name": "tray", "spans": [{"name": "tray", "symbol": "things_tray", "x": 870, "y": 220, "alpha": 0,
        "keys": [{"frame": 1, "tween": True, "ease": 1}, {"frame": 10, "alpha": 1}]}]},
    {"name": "things", "spans": things}]}
S["meet_card"] = {"art": {"svg": "art/meet_card.svg"}, "layers": [{"name": "words", "spans": [
    {"name": "numeral", "symbol": "numeral_big", "x": 4, "y": -78},
    {"name": "word", "symbol": "word", "x": 4, "y": 436}]}]}
S["numeral_big"] = {"layers": [{"name": "numeral", "spans": outlined("numeral_big", "${numeral}", "${bigSize}", 616, 0, "${bigDown}", 6)}]}
S["word"] = {"art": {"text": "${word}", "size": 96, "colour": "#1D3557", "align": "centre", "width": 616}}
S["things_tray"] = {"art": {"svg": "art/things_tray.svg"}}
S["thing"] = {"layers": [{"name": "picture", "spans": [{"name": "picture", "symbol": "thing_art", "scale": "${thingScale}"}]}]}
S["thing_art"] = {"art": {"svg": "${thing}"}}
S["sparkle"] = {"art": {"svg": "art/sparkle.svg"}}
S["${ssA}"] = self_stopping("${ssAStop}", False, True, [(250, 210, 24, 1), (800, 200, 30, 0.8), (230, 760, 36, 0.7), (820, 770, 42, 1)])
S["${ssA2}"] = self_stopping("${ssA2Stop}", False, True, [(900, 260, 27, 0.7), (1720, 260, 33, 0.9), (1740, 540, 39, 0.7)])

# station 2 and 5: the dots on a ten-frame
def replay(animationName, animationSymbol, arm, start, silenceArm, board, boardSymbol, btnAt, leadIn, trace=None):
    spans = [{"name": "board", "symbol": boardSymbol}]
    if leadIn:
        spans[0].update({"y": 40, "alpha": 0, "keys": [{"frame": 1, "tween": True, "ease": 1}, {"frame": 12, "y": 0, "alpha": 1}]})
    sym = {"frames": arm, "class": "ReplayClip",
           "params": {"animation": animationName, "arm": arm, "silenceOnArm": silenceArm, "silenceOnStart": start},
           "layers": [{"name": "board", "spans": spans},
                      {"name": "animation", "spans": [{"name": animationName, "symbol": animationSymbol}]},
                      {"name": "replay", "spans": [{"name": "reloadBtn", "symbol": "replay_button", "x": btnAt[0], "y": btnAt[1]}]}]}
    if trace:
        # the child's tracing lies over the pencil's numeral, clear of the replay button beside it
        sym["layers"].append({"name": "trace", "spans": [{"name": "trace", "symbol": trace}]})
    return sym
S["${dotA}"] = replay("${word}_dot", "dot_animation", "${dotAArm}", "${dotAStart}", False, None, "ten_frame", (990, 194), True)
S["${dotB}"] = replay("${word}_dot", "dot_animation", 1, False, False, None, "ten_frame", (990, 194), False)
S["ten_frame"] = {"art": {"svg": "art/ten_frame.svg"}}
S["replay_button"] = hover(("re_over", "re_out"), None, "replay_face")
S["replay_face"] = {"art": {"svg": "art/replay_face.svg"}}
S["dot"] = {"art": {"svg": "art/dot.svg"}}
dots = []
last = "${34 + 10 * n + 24}"
for row, count, y, base in (("row1", "row1", 118, 0), ("row2", "row2", 274, 5)):
    f = f"${{24 + 10 * ({base} + i - 1)}}"
    dots.append({"$repeat": f"${{{count}}}", "$each": {
        "name": f"dot_{row}_${{i}}", "symbol": "dot", "frames": [f, last], "x": "${118 + 160 * (i - 1)}", "y": y,
        "scale": 0.3, "alpha": 0,
        "keys": [{"frame": f, "tween": True, "ease": 1},
                 {"frame": f"${{28 + 10 * ({base} + i - 1)}}", "scale": 1, "alpha": 1}]}})
S["dot_animation"] = {"frames": last, "sounds": {"2": "count"}, "actions": {last: "stop"},
                      "layers": [{"name": "dots", "spans": dots}]}

# station 3: the pencil writes the numeral
ink = [{"name": f"ink{k}", "symbol": "ink", "frames": [2 + 2 * (k - 1), 2 + 2 * (K - 1) + 30], "x": f"${{x{k}}}", "y": f"${{y{k}}}"}
       for k in range(1, K + 1)]
guide = [{"name": f"guide{k}", "symbol": "guide", "x": f"${{x{k}}}", "y": f"${{y{k}}}"} for k in range(1, K + 1)]
penKeys = [{"frame": 2 + 2 * (k - 1), "x": f"${{x{k}}}", "y": f"${{y{k}}}", "tween": f"${{t{k}}}" if k < K else False}
           for k in range(1, K + 1)]
penKeys[0]["ease"] = 0
# the pencil lifts away to the page's corner at the end, so the whole numeral shows
penKeys[-1].update({"tween": True, "ease": 1})
penKeys.append({"frame": 2 + 2 * (K - 1) + 10, "x": 400, "y": 170})
penLast = 2 + 2 * (K - 1) + 30
# where each stroke begins and ends, so the tracing board can wait for the pencil or have it show one stroke again
strokeLabels = {"stroke1": "${sf1}", "stroke1_end": "${se1}",
                "stroke2": {"$if": "${twoStrokes}", "$then": "${sf2}"}, "stroke2_end": {"$if": "${twoStrokes}", "$then": "${se2}"}}
S["pen_animation"] = {"frames": penLast, "labels": strokeLabels, "actions": {str(penLast): "stop"}, "layers": [
    {"name": "guide", "spans": guide},
    {"name": "start", "spans": [{"name": "start_dot", "symbol": "start_dot", "x": "${x1}", "y": "${y1}"}]},
    {"name": "ink", "spans": ink},
    {"name": "pencil", "spans": [{"name": "pencil", "symbol": "pencil", "x": "${x1}", "y": "${y1}", "keys": penKeys}]}]}
S["${penA}"] = replay("${word}_pen", "pen_animation", 1, False, False, None, "pen_card", (520, 270), False, "trace_board")
S["${penB}"] = replay("${word}_pen", "pen_animation", 1, False, True, None, "pen_card", (520, 270), False, "trace_board_b")
def trace_board(invite):
    return {"class": "TraceBoard",
            "params": {"strokes": "${strokes}", "number": "${n}", "colour": "${colour}", "demo": "${word}_pen", "replay": "reloadBtn",
                       "nextGlow": "glow3", "invite": invite},
            "layers": [{"name": "pad", "spans": [{"name": "pad", "symbol": "trace_pad"}]},
                       {"name": "ink", "spans": [{"name": "ink", "symbol": "trace_ink"}]},
                       {"name": "start", "spans": [{"name": "arrow", "symbol": "trace_arrow"},
                                                   {"name": "start", "symbol": "trace_start_dot"}]},
                       # a sticker on the page's top edge, clear of the numeral and the pencil's corner
                       {"name": "star", "spans": [{"name": "star", "symbol": "trace_star", "x": 214, "y": -6}]}]}
# the second card of a slide traces too, but only the first asks the child to
S["trace_board"] = trace_board(True)
S["trace_board_b"] = trace_board(False)
S["trace_pad"] = {"art": {"shape": "rectangle", "area": [4, 4, 420, 520], "fill": "#FFFFFF", "opacity": 0}}
S["trace_ink"] = {}
S["trace_arrow"] = {"art": {"svg": "art/trace_arrow.svg"}}
S["trace_dot"] = {"art": {"svg": "art/trace_dot.svg"}}
# two slow swells, no faster than the lesson lets anything flash, then the dot rests
S["trace_start_dot"] = {"frames": 48, "actions": {"48": "stop"}, "layers": [{"name": "dot", "spans": [
    {"name": "dot", "symbol": "trace_dot", "keys": [
        {"frame": 1, "tween": True}, {"frame": 12, "scale": 1.3, "tween": True}, {"frame": 24, "scale": 1, "tween": True},
        {"frame": 36, "scale": 1.3, "tween": True}, {"frame": 48, "scale": 1}]}]}]}
S["trace_star_art"] = {"art": {"svg": "shared/art/star.svg"}}
S["trace_star"] = {"frames": 14, "stopped": True, "actions": {"14": "stop"}, "layers": [{"name": "star", "spans": [
    {"name": "star", "symbol": "trace_star_art", "scale": 0.2, "alpha": 0, "keys": [
        {"frame": 2, "tween": True, "ease": 1}, {"frame": 10, "scale": 0.66, "alpha": 1, "rotation": -12, "tween": True, "ease": 1},
        {"frame": 14, "scale": 0.55, "rotation": 0}]}]}]}
# the spoken line starts on frame 2, after any clip of the station has stopped the sounds on its frame 1
S["pen_voice"] = {"frames": 2, "sounds": {"2": "write"}, "actions": {"2": "stop"}}
S["pen_card"] = {"art": {"svg": "art/pen_card.svg"}}
S["guide"] = {"art": {"svg": "art/guide.svg"}}
S["ink"] = {"art": {"svg": "art/ink.svg"}}
S["start_dot"] = {"art": {"svg": "art/start_dot.svg"}}
S["pencil"] = {"art": {"svg": "art/pencil.svg"}}
S["${ssB}"] = self_stopping("${ssBStop}", "${ssBStart}", "${ssBSilence}", [(1640, 200, 20, 0.8), (300, 240, 28, 0.7), (1730, 430, 36, 0.6)])

# station 4: colour the balls
def counter(arm, leadIn):
    balls = []
    for i in range(1, 11):
        b = {"name": f"ball{i}", "symbol": "ball", "x": 24 + 136 * (i - 1), "y": 22, "scale": 0.875}
        if leadIn:
            keys = [{"frame": i, "tween": True, "ease": 1}, {"frame": i + 5, "y": 22, "alpha": 1}]
            b.update({"y": -40, "alpha": 0, "keys": keys if i == 1 else [{"frame": 1}] + keys})
        balls.append(b)
    return {"frames": arm, "labels": {"arm": arm}, "class": "BallCounter", "params": {"target": "${n}"},
            "layers": [{"name": "shelf", "spans": [{"name": "shelf", "symbol": "ball_tray"}]},
                       {"name": "balls", "spans": balls},
                       {"name": "reload", "spans": [{"name": "reload_btn", "symbol": "ball_reload", "x": 1460, "y": 84}]}]}
S["${counterA}"] = counter(15, True)
S["${counterB}"] = counter(1, False)
S["ball_tray"] = {"art": {"svg": "art/ball_tray.svg"}}
S["again"] = {"art": {"text": "Again!", "size": 56, "bold": True, "colour": "${colourInk}"}}
S["ball"] = {"frames": 2, "stopped": True, "sounds": {"2": "pop"}, "layers": [{"name": "look", "spans": [
    {"name": "plain", "symbol": "ball_plain", "frames": [1, 1]}, {"name": "marked", "symbol": "ball_marked", "frames": [2, 2]}]}]}
S["ball_plain"] = {"art": {"svg": "art/ball_plain.svg"}}
S["ball_marked"] = {"art": {"svg": "art/ball_marked.svg"}}
S["ball_reload"] = hover(("nxtOver", "nxtOut"), None, "replay_face")
S["instruction"] = {"frames": 2, "sounds": {"2": "colour"}, "actions": {"2": "stop"},
                    "art": {"text": "${instruction}", "size": 64, "colour": "#1D3557", "align": "centre", "width": 1200}}

# station 5
S["nijelikhi"] = {"layers": [{"name": "face", "spans": [{"name": "face", "symbol": "write_face"},
                  {"name": "numeral", "symbol": "numeral_ghost", "x": -150, "y": -130}]}]}
S["write_face"] = {"art": {"svg": "art/write_face.svg"}}
S["numeral_ghost"] = {"layers": [{"name": "numeral", "spans": outlined("numeral_ghost", "${numeral}", "${ghostSize}", 230, 0, "${ghostDown}", 5)}]}
S["${ssC}"] = {"class": "SelfStoppingClip", "params": {"stop": 1, "silenceOnStart": True, "silenceOnStop": True},
              "layers": [{"name": "sparkles", "spans": [{"name": "sparkle1", "symbol": "sparkle", "x": 1610, "y": 190, "rotation": 15},
                                                        {"name": "sparkle2", "symbol": "sparkle", "x": 1680, "y": 260, "scale": 0.6}]}]}

# slide 10's note for grown-ups
S["TG_movcopy_60"] = {"class": "InfoPanel", "layers": [
    {"name": "button", "spans": [{"name": "TG_movBtn", "symbol": "TG_movBtn", "x": 370, "y": -25, "scale": 0.5}]},
    {"name": "panel", "spans": [{"name": "Text_mov", "symbol": "Text_mov", "x": 0, "y": 47.05, "scale": 0.5}]}]}
S["TG_movBtn"] = hover(("btn_Over", "btn_Out"), None, "grown_ups_face")
S["TG_movBtn"]["layers"][0]["spans"][0].update({"x": 60, "y": 60})
S["grown_ups_face"] = {"layers": [{"name": "face", "spans": [{"name": "disc", "symbol": "grown_ups_disc", "x": -60, "y": -60}]}]}
S["grown_ups_disc"] = {"art": {"svg": "shared/art/grown_ups.svg"}}
NOTE = [["In this lesson the child meets ${word}:",
         "the numeral, the word and that many things,",
         "then counts that many dots on the board.",
         "The pencil shows how ${numeral} is written,",
         "starting from the big dot."],
        # short where the close button stands beside them
        ["Then the child colours ${word}",
         "of the ten balls; the round",
         "arrow starts again. The big",
         "pencil opens a page to write ${numeral}",
         "by hand. Count along out loud."]]
notes = []
for c, column in enumerate(NOTE):
    for j, t in enumerate(column):
        name = f"note_{c + 1}_{j + 1}"
        notes.append({"name": name, "symbol": name, "x": 80 + 820 * c, "y": 64 + 52 * j})
        S[name] = {"art": {"text": t, "size": 40, "colour": "#1D3557"}}
S["Text_mov"] = {"art": {"svg": "art/note_card.svg"}, "layers": [
    {"name": "text", "spans": notes},
    {"name": "close", "spans": [{"name": "cross_btn", "symbol": "cross_btn", "x": 1536, "y": 68}]}]}
S["cross_btn"] = hover(("cross_in", "cross_out"), None, "cross_face")
S["cross_face"] = {"art": {"svg": "art/cross.svg"}}

# ---- reading the pad: what the child writes at the writing station ----
# The reader knows every numeral, so that it can say which one it sees: each as taught, and
# as children also write it, made from the taught strokes by small changes.
def one_stroke(strokes):
    # written without lifting the pencil: a straight line joins each stroke to the next
    return [join(*strokes)]
def shifted(stroke, dx):
    return [(x + dx, y) for x, y in stroke]
def midpoint(a, b):
    return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
def reading_variants():
    s = STROKES
    four = s[4][0]
    seven = s[7][0]
    cross = midpoint(seven[1], seven[2])
    foot = s[1][0][-1]
    return [
        (1, [s[1][0][1:]]),                                                 # no flag
        (1, s[1] + [line((foot[0] - 55, foot[1]), (foot[0] + 55, foot[1]))]),  # a foot below
        (4, one_stroke(s[4])),                                              # in one stroke
        # open at the top: the slanting stroke stands upright over its corner
        (4, [[(four[1][0], four[0][1])] + four[1:], [(s[4][1][0][0], four[0][1]), s[4][1][1]]]),
        (5, one_stroke([s[5][1][::-1], s[5][0]])),                          # the top bar first
        (7, s[7] + [line((cross[0] - 55, cross[1]), (cross[0] + 55, cross[1]))]),  # a crossbar
        (8, [arc(200, 150, 85, 85, 0, 360), arc(200, 340, 105, 100, -90, 270)]),   # two rings
        (10, [s[10][0][1:], s[10][1]]),                                     # its 1 with no flag
        (10, [s[10][0], shifted(s[10][1], -45)]),                           # its ring nearer
        (10, [s[10][0], shifted(s[10][1], 60)]),                            # and further off
        (0, [s[10][1]]),                                                    # a zero is none of them
    ]
def strokes_text(strokes):
    return ';'.join(' '.join(f'{round(x)},{round(y)}' for x, y in st) for st in strokes)
def slanted(strokes, degrees):
    # leaning right for positive degrees, about the middle of the 480 units' height
    k = math.tan(math.radians(degrees))
    return [[(x - k * (y - 240), y) for x, y in st] for st in strokes]
def reading_shapes():
    upright = [(n, STROKES[n]) for n in range(1, 11)] + reading_variants()
    # children's numerals lean either way: each shape also leans a little both ways
    shapes = upright + [(n, slanted(st, d)) for d in (8, -8) for n, st in upright]
    return '|'.join(f'{n}={strokes_text(st)}' for n, st in shapes)
S["pad_reader"] = {"class": "PadReader",
    "params": {"expect": "${n}", "strokes": "${strokes}", "shapes": reading_shapes(), "pause": 1},
    "layers": [{"name": "star", "spans": [{"name": "star", "symbol": "reading_star", "x": 236, "y": 24}]}]}
# hidden on frame 1; from "shine" it pops up, turns a little and settles
S["reading_star"] = {"frames": 16, "stopped": True, "labels": {"shine": 2}, "actions": {"16": "stop"},
    "layers": [{"name": "star", "spans": [{"name": "star", "symbol": "reading_star_art", "alpha": 0, "scale": 0.1,
        "keys": [{"frame": 1}, {"frame": 2, "tween": True, "ease": 1},
                 {"frame": 9, "alpha": 1, "scale": 0.72, "rotation": 20, "tween": True, "ease": 1},
                 {"frame": 16, "alpha": 1, "scale": 0.6, "rotation": 0}]}]}]}
S["reading_star_art"] = {"art": {"svg": "shared/art/star.svg"}}
T["sounds"].update({"thats_a": "shared/voice/thats_a_${word}.ogg",
                    "can_you_write": "shared/voice/can_you_write_${word}.ogg"})
T["sounds"].update({f"looks_like_{n}": f"shared/voice/looks_like_{WORDS[n]}.ogg" for n in range(1, 11)})
# ---- end of reading the pad ----

# ---- a finished ball row says its count with a small cheer ----
def ball_row_cheer():
    for counter_symbol in ("${counterA}", "${counterB}"):
        S[counter_symbol]["params"].update({"countSound": "balls_counted", "cheerSound": "chime"})
    T["sounds"]["balls_counted"] = "shared/voice/${word}_balls.ogg"
ball_row_cheer()
# ---- end of the ball row's cheer ----

T["params"]["instruction"] = "Colour four balls."
NOTE = json.dumps(NOTE_KEY) + ': ' + json.dumps(note(__file__))
outputs = {f'{ROOT}/templates/number_lesson/manifest.json': json.dumps({NOTE_KEY: note(__file__), **T}, indent=1) + '\n'}
for slide in STATIONS:
    p = module_params(slide)
    p['instruction'] = 'Colour one ball.' if p['n'] == 1 else f"Colour {p['word']} balls."
    items = [f'{json.dumps(k)}: {json.dumps(v)}' for k, v in p.items()]
    rows = [', '.join(items[i:i + 6]) for i in range(0, len(items), 6)]
    outputs[f'{ROOT}/modules/Koravi_S{slide}/manifest.json'] = \
        '{' + NOTE + ',\n "template": "number_lesson", "params": {\n  ' + ',\n  '.join(rows) + '\n}}\n'

finish(outputs, __file__)
