#!/usr/bin/python3
"""The icon a Windows build of cubewalk carries, read back from the .exe, beside the project's
picture at each of its sizes, for tests/windows/desktop_test.cc.

Usage: icon_pictures.py CUBEWALK.EXE PACKAGING_ICONS_FOLDER

icoutils' wrestool takes the icon group GLUT_ICON out of the .exe as an .ico file, and Pillow
decodes it: neither is ImageMagick, which the build makes the icon's small pictures with, so a
fault in how the build makes them is not made again here. The project's picture at a size is its
packaged PNG of that size, or else the 256-pixel one scaled down with Pillow's Lanczos filter
(ImageMagick's too: the two agree within a level).

Writes, for each picture of the icon from the smallest: a line with its size, the icon's pixels
and then the project picture's, as RGBA bytes, row by row from the top.
"""

import io
import os
import subprocess
import sys

from PIL import Image


def main():
    exe, icons = sys.argv[1], sys.argv[2]
    ico = subprocess.run(
        ["wrestool", "--extract", "--type=14", "--name=GLUT_ICON", exe],
        check=True,
        stdout=subprocess.PIPE,
    ).stdout
    icon = Image.open(io.BytesIO(ico))
    largest = Image.open(os.path.join(icons, "256x256", "cubewalk.png")).convert("RGBA")
    out = sys.stdout.buffer
    for size in sorted(icon.ico.sizes()):
        own = os.path.join(icons, "%dx%d" % size, "cubewalk.png")
        if os.path.exists(own):
            project = Image.open(own).convert("RGBA")
        else:
            project = largest.resize(size, Image.LANCZOS)
        out.write(b"%d\n" % size[0])
        out.write(icon.ico.getimage(size).convert("RGBA").tobytes())
        out.write(project.tobytes())


if __name__ == "__main__":
    main()
