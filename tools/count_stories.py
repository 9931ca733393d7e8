# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the counting-story template (content/templates/count_story/manifest.json), the ten
# story modules made from it and the review of all ten friends (Koravi_S26). Run it after
# changing a story, and commit what it writes:  python3 tools/count_stories.py
# Its outputs are generated: a hand edit of them is lost at the next run. With --check it
# writes nothing and fails, naming each file, when a committed file differs from its output.
import json
import os
import sys

from generated import NOTE_KEY, finish, note
from numerals import TWO_DIGITS, INK_MIDDLE, INK_FOOT, DIGIT_WIDTH, numeral_fit
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'content')

WORDS = ['', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten']
COLOURS = ['', '#E63946', '#F4A261', '#E9C46A', '#2A9D8F', '#457B9D', '#8E6CBF', '#E76F9A', '#00A6A6', '#9C6644', '#264653']
NAVY = '#1D3557'
WALK = 48     # the friend has walked in and the first thing sets off
LAND = 14     # frames a thing takes to arrive
AFTER = 144   # from the numeral to rest: the sentence, then a calm pause

# Story rows stand below the card; a board's rows stand higher, inside the reach of a
# child's tap, so on a board slide the things glide up as the card fades.
ROWS_ONE, ROWS_TWO, BOARD_ROWS = (776, 776), (572, 776), (484, 710)
# What a sentence names stands in its picture: the tree the leaves fall from, on the hill at
# the right; the cloud the rain falls from, over the drops' places until the card comes.
TREE_AT, TREE_CROWN = (1620, 200), (1780, 410)
CLOUD_AT = (530, 96)


def scenery(name, x, y, leaves=0):
    """A picture behind the things; one that `leaves` drifts up and away as the card comes."""
    return dict(sceneryOn=1, scenery=f'art/scene_{name}.svg', sceneryX=x, sceneryY=y, sceneryLeaves=leaves)


# number: slide, thing, sentence (broken where it reads best on the card), frames between
# two things, where a thing comes from (offset from its place), its scale and turn as it sets off.
STORIES = {
    1: (2, 'snail', 'One little snail\ncomes home.', 48, dict(fromX=520, fromY=0)),
    2: (3, 'bird', 'Two little birds\nsing a song.', 48, dict(fromX=420, fromY=-460)),
    3: (4, 'balloon', 'Three balloons\nfloat up high.', 48, dict(fromY=720, y1=560, by1=560)),
    4: (5, 'leaf', 'Four leaves fall\nfrom the tree.', 36,
        dict(fromX=TREE_CROWN[0] - 1080, fromSpread=-230, fromY=TREE_CROWN[1] - ROWS_ONE[0], fromScale=0.5,
             fromRotation=-40, **scenery('tree', *TREE_AT))),
    5: (6, 'bee', 'Five busy bees\nbuzz by.', 36, dict(fromX=480, fromY=-220)),
    6: (16, 'butterfly', 'Six butterflies\ndance in the sun.', 36, dict(fromX=380, fromY=-420, fromRotation=20)),
    7: (17, 'mushroom', 'Seven mushrooms\ngrow in the grass.', 30, dict(fromScale=0.1)),
    8: (18, 'bubble', 'Eight bubbles\nfloat in the air.', 30, dict(fromY=420, fromScale=0.3)),
    9: (19, 'cupcake', 'Nine cupcakes\nfor a picnic.', 30, dict(fromY=-640)),
    10: (20, 'raindrop', 'Ten raindrops\nfall from a cloud.', 30,
         dict(fromY=-360, fromScale=0.6, **scenery('cloud', *CLOUD_AT, leaves=1))),
}


def tween(frame, ease=1):
    return {"frame": frame, "tween": True, "ease": ease}


def row(count, index, y, symbol=None, boardY=None):
    """One row of things; `count` and `index` are the template's own arithmetic. A story's
    thing arrives at its turn and stays until rest, where it glides to `boardY` (a board
    takes over at rest)."""
    each = {"name": f"thing${{{index}}}", "symbol": symbol or f"arrive_${{{index}}}",
            "x": f"${{1080 + 230 * (j - ({count} + 1) / 2)}}", "y": f"${{{y}}}"}
    if not symbol:
        each["frames"] = [f"${{{WALK} + step * ({index} - 1)}}", f"${{{WALK + 11 + AFTER} + step * n + (1 - board)}}"]
        each["keys"] = [tween(f"${{{WALK + AFTER} + step * n}}"), {"frame": f"${{{WALK + 11 + AFTER} + step * n}}", "y": f"${{{boardY}}}"}]
    return {"$repeat": f"${{{count}}}", "$as": "j", "$each": each}


def when(condition, value):
    """Kept in the module only where `condition` is above 0."""
    return {"$if": condition, "$then": value}


def story_template():
    rest = f"${{{WALK + 12 + AFTER} + step * n}}"
    numeral = f"${{{WALK + 12} + step * n}}"
    # A thing's own timeline carries its spoken count, so every count lands with its thing.
    arrivals = {f"arrive_{k}": when(f"${{n + 1 - {k}}}", {
        "frames": LAND, "actions": {str(LAND): "stop"}, "sounds": {str(LAND): f"say_{k}"},
        "layers": [{"name": "thing", "spans": [
            {"name": "body", "symbol": "thing", "x": f"${{fromX + fromSpread * ({k} - (top + 1) / 2)}}", "y": "${fromY}",
             "scale": "${fromScale}",
             "rotation": "${fromRotation}", "alpha": 0,
             "keys": [tween(1), {"frame": LAND, "x": 0, "y": 0, "scale": 1, "rotation": 0, "alpha": 1}]}]}]})
        for k in range(1, 11)}

    board = {name: when("${board}", symbol) for name, symbol in board_symbols().items()}
    return {
        "params": {"n": 3, "numeral": "3", "word": "three", "colour": COLOURS[3], "thing": "balloon",
                   "sentence": "Three balloons\nfloat up high.", "step": 48, "top": 3, "y1": 600, "y2": 600,
                   "by1": 600, "by2": 600,
                   "fromX": 0, "fromSpread": 0, "fromY": 0, "fromScale": 1, "fromRotation": 0,
                   "friendSize": 100, "friendDown": 0, "cardSize": 480, "cardDown": 0,
                   "sceneryOn": 0, "scenery": "", "sceneryX": 0, "sceneryY": 0, "sceneryLeaves": 0,
                   "board": 0, "tapVoice": "tap_the_butterflies", "cheerVoice": "well_done_six"},
        "format": "koravi-module",
        "version": 1,
        "root": "story_main",
        "sounds": dict({f"say_{k}": f"shared/voice/{WORDS[k]}.ogg" for k in range(1, 11)},
                       chime="shared/sounds/chime.ogg", sentence="shared/voice/story_${word}.ogg",
                       jingle=when("${board}", "shared/sounds/jingle.ogg"), pop=when("${board}", "shared/sounds/pop.ogg"),
                       tap=when("${board}", "shared/voice/${tapVoice}.ogg"),
                       cheer=when("${board}", "shared/voice/${cheerVoice}.ogg")),
        "symbols": dict({
            "story_main": {
                "frames": rest,
                "labels": {"walk": 1, "count": WALK, "numeral": numeral, "rest": rest},
                "sounds": {"numeral": "chime", f"${{{WALK + 24} + step * n}}": "sentence"},
                "actions": {"rest": "stop"},
                "layers": [
                    {"name": "background", "spans": [{"name": "bg", "symbol": "meadow"}]},
                    {"name": "scenery", "spans": [{"$repeat": "${sceneryOn}", "$as": "s", "$each": {
                        "name": "scenery", "symbol": "scenery", "x": "${sceneryX}", "y": "${sceneryY}", "alpha": 0,
                        "keys": [tween(1), {"frame": 24, "alpha": 1}, tween("numeral"),
                                 {"frame": f"${{{WALK + 30} + step * n}}", "y": "${sceneryY - 300 * sceneryLeaves}",
                                  "alpha": "${1 - sceneryLeaves}"}]}}]},
                    {"name": "card", "spans": [
                        {"name": "number_card", "symbol": "number_card", "frames": ["numeral", rest], "x": 372, "y": 16,
                         "alpha": 0, "keys": [tween("numeral"), {"frame": f"${{{WALK + 24} + step * n}}", "y": 36, "alpha": 1},
                                               tween(f"${{{WALK + 12 + AFTER - 12} + step * n}}"),
                                               {"frame": f"${{{WALK + 11 + AFTER} + step * n}}", "alpha": "${1 - board}"}]}]},
                    {"name": "friend", "spans": [
                        {"name": "friend", "symbol": "friend", "x": -220, "y": 640,
                         "keys": [tween(1), {"frame": 40, "x": 320}, tween("numeral"),
                                  {"frame": f"${{{WALK + 18} + step * n}}", "y": 590, "tween": True, "ease": -1},
                                  {"frame": f"${{{WALK + 24} + step * n}}", "y": 640}]}]},
                    {"name": "things", "spans": [row("top", "j", "y1", boardY="by1"), row("n - top", "top + j", "y2", boardY="by2")]},
                    # Where a slide counts again by tapping, its board takes the things' places at rest.
                    {"name": "board", "spans": [{"$repeat": "${board}", "$as": "b", "$each": {
                        "name": "count_board", "symbol": "count_board", "frames": ["rest", "rest"]}}]},
                ]},
            "meadow": {"art": {"svg": "shared/art/meadow.svg"}},
            "thing": {"art": {"svg": "art/thing_${thing}.svg"}},
            "scenery": when("${sceneryOn}", {"art": {"svg": "${scenery}"}}),
            # The friend hops as it walks in, then stands still.
            "friend": {"frames": 40, "actions": {"40": "stop"}, "layers": [{"name": "friend", "spans": [
                {"name": "look", "symbol": "friend_look",
                 "keys": [tween(1), {"frame": 6, "y": -34, "tween": True, "ease": -1}, {"frame": 12, "y": 0, "tween": True},
                          {"frame": 18, "y": -34, "tween": True, "ease": -1}, {"frame": 24, "y": 0, "tween": True},
                          {"frame": 30, "y": -34, "tween": True, "ease": -1}, {"frame": 36, "y": 0}]}]}]},
            "friend_look": {"layers": [{"name": "friend", "spans": [
                {"name": "body", "symbol": "friend_body", "x": -130, "y": -150},
                {"name": "numeral", "symbol": "friend_numeral", "x": -100, "y": "${-40 + friendDown}"}]}]},
            "friend_body": {"art": {"svg": "shared/art/friend_${n}.svg"}},
            "friend_numeral": {"art": {"text": "${numeral}", "size": "${friendSize}", "bold": True, "colour": NAVY,
                                       "align": "centre", "width": 200}},
            "number_card": {"art": {"svg": "art/card.svg"}, "layers": [{"name": "text", "spans": [
                {"name": "numeral", "symbol": "big_numeral", "x": 10, "y": "${-211 + cardDown}"},
                {"name": "word", "symbol": "word", "x": 664, "y": 40},
                {"name": "sentence", "symbol": "sentence", "x": 664, "y": 180}]}]},
            "big_numeral": {"art": {"text": "${numeral}", "size": "${cardSize}", "bold": True, "colour": "${colour}",
                                    "outline": NAVY, "outlineWidth": 5, "align": "centre", "width": 640}},
            "word": {"art": {"text": "${word}", "size": 96, "bold": True, "colour": NAVY}},
            "sentence": {"art": {"text": "${sentence}", "size": 64, "colour": NAVY, "width": 550}},
        }, **arrivals, **board),
    }


def board_symbols():
    """The tap-to-count board of a slide with "board": its things stand where the story left
    them; each tap lights one and sends it to the next spot of the row at the top."""
    ARM = 16
    spot_x = "${1020 + 175 * (i - (n + 1) / 2)}"
    S = {
        "count_board": {
            "frames": ARM, "class": "TapCountBoard", "params": {"count": "${n}"},
            "labels": {"arm": ARM}, "sounds": {str(ARM): "tap"},
            "layers": [
                {"name": "spots", "spans": [{"$repeat": "${n}", "$each": {
                    "name": "spot${i}", "symbol": "spot", "x": spot_x, "y": 190, "alpha": 0,
                    "keys": [tween(1), {"frame": ARM, "alpha": 1}]}}]},
                {"name": "done", "spans": [{"name": "done_mov", "symbol": "done_mov"}]},
                {"name": "things", "spans": [
                    row("top", "j", "by1", "board_thing"), row("n - top", "top + j", "by2", "board_thing")]},
                {"name": "count", "spans": [{"name": "count_mov", "symbol": "count_mov", "x": 400, "y": 360}]},
                {"name": "replay", "spans": [{"name": "replay_btn", "symbol": "replay_btn", "x": 1640, "y": 700, "alpha": 0,
                                              "keys": [tween(1), {"frame": ARM, "alpha": 1}]}]}]},
        "spot": {"art": {"svg": "art/spot.svg"}},
        "glow": {"art": {"svg": "art/glow.svg"}},
        # Plain on frame 1; "lit" glows and pops once, then rests.
        "board_thing": {"frames": 12, "stopped": True, "labels": {"lit": 2}, "actions": {"12": "stop"},
                        "layers": [{"name": "glow", "spans": [{"name": "glow", "symbol": "glow", "frames": [2, 12], "alpha": 0, "scale": 0.6,
                                                               "keys": [tween(2), {"frame": 8, "alpha": 1, "scale": 1}]}]},
                                   {"name": "thing", "spans": [{"name": "body", "symbol": "thing",
                                                                "keys": [tween(2), {"frame": 6, "scale": 1.15, "tween": True}, {"frame": 12, "scale": 1}]}]}]},
        # Frame k + 1 shows and says the count k; frame 1 is empty, and pops as the replay
        # sets the count back to it (and once as the board arrives).
        "count_mov": {"frames": 11, "stopped": True,
                      "sounds": dict({"1": "pop"}, **{str(k + 1): f"say_{k}" for k in range(1, 11)}),
                      "layers": [{"name": "bubble", "spans": [{"name": "bubble", "symbol": "count_bubble", "frames": [2, 11]}]},
                                 {"name": "count", "spans": [{"name": f"count{k}", "symbol": f"count_{k}", "frames": [k + 1, k + 1],
                                                              "x": -100, "y": -116} for k in range(1, 11)]}]},
        "count_bubble": {"art": {"svg": "art/bubble.svg"}},
        # The cheer: the numeral and its word pop in with sparkles, then rest.
        "done_mov": {"frames": 30, "stopped": True, "sounds": {"2": "jingle", "20": "cheer"}, "actions": {"30": "stop"},
                     "layers": [
                         {"name": "sparkles", "spans": [
                             {"name": f"sparkle{j}", "symbol": "sparkle", "frames": [2 + 2 * j, 30], "x": x, "y": y, "scale": 0.2,
                              "keys": [tween(2 + 2 * j), {"frame": 12 + 2 * j, "scale": 1}]}
                             for j, (x, y) in enumerate([(620, 450), (1500, 400), (600, 720), (1460, 700), (1130, 340)])]},
                         {"name": "numeral", "spans": [
                             {"name": "numeral", "symbol": "big_numeral", "frames": [2, 30], "x": 560, "y": 130, "alpha": 0,
                              "keys": [tween(2), {"frame": 12, "y": 100, "alpha": 1}]},
                             {"name": "word", "symbol": "done_word", "frames": [6, 30], "x": 1160, "y": 470, "alpha": 0,
                              "keys": [tween(6), {"frame": 16, "y": 440, "alpha": 1}]}]}]},
        "done_word": {"art": {"text": "${word}", "size": 120, "bold": True, "colour": NAVY}},
        "sparkle": {"art": {"svg": "art/sparkle.svg"}},
        "replay_btn": {"frames": 9, "stopped": True, "labels": {"re_over": 2, "re_out": 6}, "actions": {"5": "stop", "9": "stop"},
                       "layers": [{"name": "face", "spans": [{"name": "face", "symbol": "replay_face",
                                                              "keys": [tween(2), {"frame": 5, "scale": 1.08}, tween(6), {"frame": 9, "scale": 1}]}]}]},
        "replay_face": {"art": {"svg": "art/replay_face.svg"}},
    }
    for k in range(1, 11):
        S[f"count_{k}"] = {"art": {"text": str(k), "size": 150, "bold": True, "colour": "${colour}", "align": "centre", "width": 200,
                                   "outline": NAVY, "outlineWidth": 4}}
    return S


def story_params(n):
    slide, thing, sentence, step, motion = STORIES[n]
    top = n if n <= 5 else (n + 1) // 2
    p = {"n": n, "numeral": str(n), "word": WORDS[n], "colour": COLOURS[n], "thing": thing, "sentence": sentence,
         "step": step, "top": top}
    p["friendSize"], p["friendDown"] = numeral_fit(str(n), 100)
    p["cardSize"], p["cardDown"] = numeral_fit(str(n), 480)
    rows = ROWS_ONE if n <= 5 else ROWS_TWO
    p.update(y1=rows[0], y2=rows[1], by1=rows[0], by2=rows[1])
    p.update(motion)
    if n == 6:
        p.update(board=1, tapVoice="tap_the_butterflies", cheerVoice="well_done_six",  # counted again by tapping
                 by1=BOARD_ROWS[0], by2=BOARD_ROWS[1])
    return slide, p


def review():
    """The ten friends line up, step forward as the voice counts up, back as it counts down."""
    STEP = 20
    up = [96 + STEP * (k - 1) for k in range(1, 11)]
    down_voice = up[-1] + 24
    down = {k: down_voice + 50 + STEP * (10 - k) for k in range(1, 11)}
    row = max(down.values()) + 20
    rest = row + 30
    sounds = {"48": "review_up", str(down_voice): "review_down", str(row): "chime"}
    spans, numerals, S = [], [], {}
    # Friends and numerals a little right of centre, clear of the sun, with the same gap
    # between every two numerals, the one of two digits too.
    fits = {k: numeral_fit(str(k), 160, INK_FOOT) for k in range(1, 11)}
    widths = {k: DIGIT_WIDTH * fits[k][0] * len(str(k)) for k in range(1, 11)}
    centres = {1: 1000 + 160 * (1 - 5.5)}
    for k in range(2, 11):
        centres[k] = centres[k - 1] + widths[k - 1] / 2 + (160 - DIGIT_WIDTH * 160) + widths[k] / 2
    for k in range(1, 11):
        x = round(centres[k], 1)
        belly, bellyDown = numeral_fit(str(k), 100)
        s = 4 + 3 * (k - 1)
        spans.append({"name": f"friend{k}", "symbol": f"friend_{k}", "x": 2160, "y": 640, "scale": 0.6,
                      "keys": [tween(s), {"frame": s + 20, "x": x},
                               tween(up[k - 1]), {"frame": up[k - 1] + 6, "y": 700, "scale": 0.7},
                               tween(down[k]), {"frame": down[k] + 6, "y": 640, "scale": 0.6}]})
        sounds[str(up[k - 1])] = f"say_{k}"
        sounds[str(down[k])] = f"say_{k}"
        numerals.append({"name": f"numeral{k}", "symbol": f"numeral_{k}", "frames": [row + k, rest],
                         "x": x - 120, "y": 230 + fits[k][1], "alpha": 0,
                         "keys": [tween(row + k), {"frame": row + k + 8, "y": 270 + fits[k][1], "alpha": 1}]})
        S[f"friend_{k}"] = {"layers": [{"name": "friend", "spans": [
            {"name": "body", "symbol": f"body_{k}", "x": -130, "y": -150},
            {"name": "numeral", "symbol": f"belly_{k}", "x": -100, "y": -40 + bellyDown}]}]}
        S[f"body_{k}"] = {"art": {"svg": f"shared/art/friend_{k}.svg"}}
        S[f"belly_{k}"] = {"art": {"text": str(k), "size": belly, "bold": True, "colour": NAVY, "align": "centre", "width": 200}}
        S[f"numeral_{k}"] = {"art": {"text": str(k), "size": fits[k][0], "bold": True, "colour": COLOURS[k],
                                     "align": "centre", "width": 240, "outline": NAVY, "outlineWidth": 4}}
    main = {"frames": rest, "labels": {"line_up": 1, "count_up": up[0], "count_down": down[10], "numerals": row,
                                       "rest": rest},
            "sounds": sounds, "actions": {"rest": "stop"},
            "layers": [{"name": "background", "spans": [{"name": "bg", "symbol": "meadow"}]},
                       {"name": "numerals", "spans": numerals},
                       {"name": "friends", "spans": spans}]}
    return {"format": "koravi-module", "version": 1, "root": "review_main",
            "sounds": dict({f"say_{k}": f"shared/voice/{WORDS[k]}.ogg" for k in range(1, 11)},
                           review_up="shared/voice/review_up.ogg", review_down="shared/voice/review_down.ogg",
                           chime="shared/sounds/chime.ogg"),
            "symbols": dict({"review_main": main, "meadow": {"art": {"svg": "shared/art/meadow.svg"}}}, **S)}


NOTED = {NOTE_KEY: note(__file__)}
outputs = {f'{ROOT}/templates/count_story/manifest.json': json.dumps({**NOTED, **story_template()}, indent=1) + '\n'}
for n in STORIES:
    slide, p = story_params(n)
    outputs[f'{ROOT}/modules/Koravi_S{slide}/manifest.json'] = \
        json.dumps({**NOTED, "template": "count_story", "params": p}) + '\n'
outputs[f'{ROOT}/modules/Koravi_S26/manifest.json'] = json.dumps({**NOTED, **review()}, indent=1) + '\n'

finish(outputs, __file__)
