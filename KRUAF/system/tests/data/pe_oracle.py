"""What pefile reads in a PE file, one fact a line, for the tests to compare.

security VA SIZE
checksum STORED COMPUTED
entry HEX              (each certificate table entry, header included)
resource TYPE NAME LANGUAGE HEX   (types and names as numbers or strings)
version FILEVERSION_MS FILEVERSION_LS
string LANGCODEPAGE KEY=VALUE
relocation RVA TYPE     (each base relocation, after the other lines)
"""
import sys

import pefile


def key(entry):
    return str(entry.name) if entry.name is not None else str(entry.id)


def main(path, out):
    pe = pefile.PE(path)
    lines = []
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
    lines.append("security %d %d" % (security.VirtualAddress, security.Size))
    lines.append("checksum %d %d" % (pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))
    data = pe.__data__
    at, end = security.VirtualAddress, security.VirtualAddress + security.Size
    while security.Size and at + 8 <= end:
        length = int.from_bytes(data[at:at + 4], "little")
        if length < 8:
            break
        lines.append("entry " + data[at:at + length].hex())
        at += (length + 7) & ~7
    resources = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    for rtype in resources:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                blob = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                lines.append("resource %s %s %d %s" % (key(rtype), key(name), lang.id, blob.hex()))
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        fixed = pe.VS_FIXEDFILEINFO[0]
        lines.append("version %d %d" % (fixed.FileVersionMS, fixed.FileVersionLS))
    for info in (pe.FileInfo[0] if hasattr(pe, "FileInfo") else []):
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                for k, v in table.entries.items():
                    lines.append("string %s %s=%s" % (table.LangID.decode().lower(), k.decode(), v.decode()))
    for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
        for entry in block.entries:
            lines.append("relocation %d %d" % (entry.rva, entry.type))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
