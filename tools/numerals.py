# SPDX-License-Identifier: GPL-3.0-or-later
# What the content generators share about numerals and colours: how a numeral of two digits
# is sized so it stays inside its shape, and which ink reads on a given ground.

# A numeral of two digits is set smaller, so it weighs as much as one digit and stays inside
# its card, belly or tile.
TWO_DIGITS = 0.75
# Andika's digits stand with their middle and their foot this far (in em) below the line's
# top, and each is this wide.
INK_MIDDLE, INK_FOOT, DIGIT_WIDTH = 0.87, 1.24, 0.606

NAVY, WHITE = '#1D3557', '#FFFFFF'
# Marks and words a child must see stand at least this far in contrast from their ground.
READABLE = 3.0


def numeral_fit(text, size, keep=INK_MIDDLE):
    """The size of a numeral set at `size`, and how far its box moves down to keep its middle
    (or, in a row of numerals, its foot) where a digit's would be."""
    if len(text) < 2:
        return size, 0
    small = round(size * TWO_DIGITS)
    return small, round(keep * (size - small), 1)


def luminance(colour):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(int(colour[i:i + 2], 16)) for i in (1, 3, 5))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def mark_on(ground):
    """White on a dark ground, navy on a light one: the mark a button of that colour carries."""
    return WHITE if contrast(WHITE, ground) >= READABLE + 0.2 else NAVY


def ink_on(colour, ground):
    """`colour` itself where it reads on `ground`, else that colour deepened until it does, so
    a word keeps its number's hue."""
    mix = lambda t: '#' + ''.join(f'{round(int(colour[i:i + 2], 16) * (1 - t)):02X}' for i in (1, 3, 5))
    t = 0.0
    while contrast(mix(t), ground) < READABLE + 0.2 and t < 1:
        t += 0.05
    return mix(min(t, 1.0))


if __name__ == '__main__':
    # Not a command of its own: the generators import it.
    from generated import header
    print(header(__file__))
    print('Imported by the content generators (count_stories.py, number_lessons.py).')
