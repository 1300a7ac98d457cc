#!/usr/bin/env python3
"""Checks the resources a Windows program carries (platform/win32/program.rc.in), read from
the executable's resource section: the application icon (group 1, whose images are all
there, the 32 x 32 one among them), a version resource, and the manifest (resource 1 of
type 24, which Windows reads when it starts the program): well-formed XML, since Windows
refuses to start a program whose manifest is not, asking for per-monitor DPI awareness
version 2 and the common controls version 6. Prints what is missing; exits non-zero then.

    check_windows_resources.py PROGRAM.exe...
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_ID = 1  # KRINGELEI_ICON, platform/win32/resources.h
WINDOWS_SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def resources(image):
    """{(type, id): data} of a PE image's resources with numeric type and id, first language."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", image, directories + 2 * 8)
    if not rsrc_size:
        return {}

    def offset(rva):
        table = optional + optional_size
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"address {rva:#x} is in no section")

    base = offset(rsrc_rva)

    def entries(at):
        named, numbered = struct.unpack_from("<HH", image, base + at + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", image, base + at + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), target

    found = {}
    for kind, types in entries(0):
        for name, languages in entries(types & 0x7FFFFFFF):
            if kind is None or name is None:
                continue
            _, leaf = next(entries(languages & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", image, base + leaf)
            found[kind, name] = image[offset(rva):offset(rva) + size]
    return found


def problems(image):
    found = resources(image)

    group = found.get((RT_GROUP_ICON, ICON_ID))
    if group is None:
        yield f"no icon group {ICON_ID}"
    else:
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = []
        for i in range(count):
            width, _, _, _, _, bits, _, icon = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            sizes.append((width or 256, bits))
            if (RT_ICON, icon) not in found:
                yield f"the icon group names icon image {icon}, which is missing"
        if (32, 4) not in sizes:
            yield f"the icon has no 32 x 32 image in 16 colours, only {sizes}"

    version = found.get((RT_VERSION, 1))
    if version is None:
        yield "no version resource"
    elif struct.pack("<I", 0xFEEF04BD) not in version:
        yield "the version resource holds no fixed file information"

    manifest = found.get((RT_MANIFEST, 1))
    if manifest is None:
        yield "no manifest (resource 1 of type 24)"
        return
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        yield f"the manifest is not well-formed XML: {error}"
        return
    awareness = root.find(f".//{WINDOWS_SETTINGS_2016}dpiAwareness")
    if awareness is None or awareness.text.split(",")[0].strip().lower() != "permonitorv2":
        yield "the manifest does not ask for per-monitor DPI awareness version 2 first"
    aware = root.find(f".//{WINDOWS_SETTINGS_2005}dpiAware")
    if aware is None or aware.text.strip().lower() != "true/pm":
        yield "the manifest does not ask older Windows for per-monitor DPI awareness (dpiAware true/pm)"
    controls = [identity for identity in root.iter("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
                if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    if not any(identity.get("version", "").startswith("6.") for identity in controls):
        yield "the manifest does not depend on the common controls version 6"


def main(paths):
    status = 0
    for path in paths:
        try:
            with open(path, "rb") as file:
                found = list(problems(file.read()))
        except (OSError, ValueError, struct.error) as error:
            found = [f"unreadable: {error}"]
        for problem in found:
            print(f"{path}: {problem}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
