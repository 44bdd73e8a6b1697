#!/usr/bin/env python3
"""Writes the main window's button icons (resources/ui/icons, SVG): plain monochrome shapes,
one file per state, the state being the colour. Run again only to change them."""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "ui", "icons")

NOR, ON, DOWN, DIS, SELECTED = "#A0A0A8", "#E6E6EA", "#74747C", "#4C4C52", "#F29A38"


def svg(size, body, colour):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">' + body.replace("C_", colour) + "</svg>\n")


def stroke(d, width=1.6):
    return (f'<path d="{d}" fill="none" stroke="C_" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def fill(d):
    return f'<path d="{d}" fill="C_"/>'


# 20 x 20 shapes for the preview bar, the header and the export area.
PLAY = fill("M6 4 L16 10 L6 16 Z")
PAUSE = fill("M5 4 h3.5 v12 h-3.5 Z M11.5 4 h3.5 v12 h-3.5 Z")
PLUS = stroke("M10 4 V16 M4 10 H16", 2)
CHECK = stroke("M4.5 10.5 L8.5 14.5 L15.5 5.5", 2)
SPLIT = stroke("M3 5 h14 v10 h-14 Z") + stroke("M10 3 V17", 1.4)
DOUBLE = stroke("M2 6 h7 v8 h-7 Z M11 6 h7 v8 h-7 Z")
EXPORT = stroke("M10 13 V3 M6 7 L10 3 L14 7 M4 11 V16 H16 V11")
CHEVRON_DOWN = stroke("M5 8 L10 13 L15 8", 2)
CHEVRON_UP = stroke("M5 12 L10 7 L15 12", 2)
BACK = stroke("M12 4 L6 10 L12 16", 2)
KNOB = ('<rect x="6" y="2" width="8" height="16" rx="4" fill="C_"/>'
        '<path d="M8.5 7.5 H11.5 M8.5 10 H11.5 M8.5 12.5 H11.5" stroke="#2A2A2E" stroke-width="1"/>')

# 14 x 14 shapes for the library's context menu.
FOLDER = stroke("M1.5 3.5 h4 l1.5 1.5 h5.5 v6.5 h-11 Z", 1.3)
INFO = ('<circle cx="7" cy="7" r="5.6" fill="none" stroke="C_" stroke-width="1.3"/>'
        + stroke("M7 6.3 V10", 1.5) + '<circle cx="7" cy="4.2" r="0.9" fill="C_"/>')
EXPORT_SMALL = stroke("M7 9 V1.8 M4.2 4.6 L7 1.8 L9.8 4.6 M2 8 V12 H12 V8", 1.3)
START_SMALL = fill("M4 2.5 L11 7 L4 11.5 Z")
START_ALL_SMALL = fill("M1.5 3 L7 7 L1.5 11 Z M7 3 L12.5 7 L7 11 Z")
TRASH = stroke("M2 3.5 H12 M5.2 3.5 V2 H8.8 V3.5 M3.3 3.5 L4 12.2 H10 L10.7 3.5 M5.8 6 V10 M8.2 6 V10", 1.2)

FOUR = {"nor": NOR, "hover": ON, "down": DOWN, "dis": DIS}
CAMEL = {"Nor": NOR, "On": ON, "Down": DOWN, "Dis": DIS}


def icons():
    for base, shape in (("mainctrl_play", PLAY), ("mainctrl_stop", PAUSE)):
        for state, colour in FOUR.items():
            yield f"{base}_{state}", 20, shape, colour
    for base, shape in (("mainctrl_add", PLUS), ("mainctrl_mdf", CHECK)):
        for state in ("nor", "hover", "down"):
            yield f"{base}_{state}", 20, shape, FOUR[state]
    for base, shape in (("ZTPreviewSingle", SPLIT), ("ZTPreviewDouble", DOUBLE)):
        for state in ("Nor", "On", "Down"):
            yield base + state, 20, shape, CAMEL[state]
        yield base + "Selected", 20, shape, SELECTED
    for state in ("Nor", "On", "Down"):
        yield "ZESingleExport" + state, 20, EXPORT, CAMEL[state]
    # Folding the open export area points down; opening the folded one points up.
    for base, shape in (("ExportConfigFold", CHEVRON_DOWN), ("ExportConfigExpand", CHEVRON_UP)):
        for state, colour in CAMEL.items():
            yield base + state, 20, shape, colour
    for base, shape in (("ZERightMenuItemShowInFinder", FOLDER), ("ZERightMenuItemMediaInfo", INFO),
                        ("ZERightMenuItemExport", EXPORT_SMALL), ("ZERightMenuItemDelete", TRASH),
                        ("ZERightMenuItemExportTask", START_SMALL),
                        ("ZERightMenuItemExportAllTask", START_ALL_SMALL)):
        yield base + "Nor", 14, shape, NOR
        yield base + "Dis", 14, shape, DIS
    yield "VESplitDragKnob", 20, KNOB, NOR
    yield "VESplitDragKnobOn", 20, KNOB, ON
    yield "ZMResourceBackToResourceIcon", 20, BACK, NOR


def main():
    for name, size, shape, colour in icons():
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="ascii") as out:
            out.write(svg(size, shape, colour))


if __name__ == "__main__":
    main()
