#!/usr/bin/env python3
"""How often sigrove-cli's mime_type agrees with the truth and with `file --mime-type`.

    bench/catalogue_agreement.py CLI truth  [--keep DIR]
        makes files with real tools (ImageMagick, ffmpeg, sox, archivers, compilers, office libraries,
        installer builders), each with the MIME type its format has, and compares sigrove-cli's answers
        (and file's) with it. A tool that is missing or fails is reported and its files skipped.
    bench/catalogue_agreement.py CLI system [--root /usr] [--per-kind 200] [--sample N]
        compares sigrove-cli with `file --mime-type` on the binary files of the system (file's charset
        "binary"), at most --per-kind files of each type file names, so that no one kind decides.

Every disagreement is printed. Needs Debian's file; the truth corpus needs the tools it names (none of them
is needed to build or test Sigrove). Not run by the tests.
"""

import argparse
import collections
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile


def sigrove(cli, paths):
    """sigrove-cli --json on the paths: {path: mime_type}."""
    run = subprocess.run([cli, "--json", "-j1", "-"], input="\n".join(paths) + "\n", capture_output=True, text=True)
    answers = {}
    for line in run.stdout.splitlines():
        item = json.loads(line)
        answers[item["path"]] = (item["mime_type"], item["type"], item.get("evidence"))
    return answers


def file_mime(paths, jobs=2):
    """file's MIME type and charset of each path, with a few file processes at once."""
    import concurrent.futures

    def run(chunk):
        out = subprocess.run(["file", "-b", "-N", "--mime", "-f", "-"], input="\n".join(chunk) + "\n",
                             capture_output=True, text=True, errors="replace").stdout
        return chunk, out.splitlines()

    answers = {}
    chunks = [paths[start:start + 1000] for start in range(0, len(paths), 1000)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for done, (chunk, lines) in enumerate(pool.map(run, chunks), 1):
            for path, line in zip(chunk, lines):
                mime, _, charset = line.partition("; charset=")
                answers[path] = (mime.strip(), charset.strip())
            if len(chunks) > 10:
                print("file: %d/%d" % (done, len(chunks)), file=sys.stderr, flush=True)
    return answers


# ---- The truth: files made by real tools -------------------------------------------------------------------

def sh(*args, cwd=None, stdin=None):
    subprocess.run(args, cwd=cwd, check=True, capture_output=True, input=stdin)


def make_corpus(d):
    """Yields (file name, true MIME type, maker) for the corpus; the maker writes the file into d."""
    ff = ["ffmpeg", "-y", "-loglevel", "error"]
    video = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1"]
    audio = ["-f", "lavfi", "-i", "sine=frequency=440:duration=1"]
    def ffmpeg(out, *args):
        return lambda: sh(*ff, *args, os.path.join(d, out))
    def convert(out, *args):
        return lambda: sh("convert", "-size", "32x24", "gradient:red-blue", *args, os.path.join(d, out))

    # Images
    for name, mime, extra in [("a.png", "image/png", []), ("a.jpg", "image/jpeg", []), ("a.gif", "image/gif", []),
                              ("a.bmp", "image/bmp", []), ("a.tif", "image/tiff", []), ("a.webp", "image/webp", []),
                              ("a.ico", "image/vnd.microsoft.icon", []), ("a.psd", "image/vnd.adobe.photoshop", []),
                              ("a.pcx", "image/x-pcx", []), ("a.tga", "image/x-tga", []),
                              ("a.exr", "image/x-exr", []), ("a.hdr", "image/vnd.radiance", []),
                              ("a.jp2", "image/jp2", []), ("a.dds", "image/vnd-ms.dds", []),
                              ("a.avif", "image/avif", []), ("a.heic", "image/heic", []), ("a.jxl", "image/jxl", []),
                              ("a.qoi", "image/x-qoi", []), ("a.xcf", "image/x-xcf", []),
                              ("a.svg", "image/svg+xml", []), ("big.png", "image/png", ["-resize", "400x300!"]),
                              ("b.jpg", "image/jpeg", ["-quality", "30"]), ("b.tif", "image/tiff", ["-compress", "lzw"]),
                              ("c.tiff", "image/tiff", ["-endian", "MSB"]), ("b.gif", "image/gif", ["-colors", "4"])]:
        yield name, mime, convert(name, *extra)
    # Audio
    for name, mime, args in [("a.wav", "audio/x-wav", []), ("a.mp3", "audio/mpeg", []),
                             ("b.mp3", "audio/mpeg", ["-write_xing", "0", "-id3v2_version", "0"]),
                             ("a.aac", "audio/x-hx-aac-adts", []), ("a.flac", "audio/flac", []),
                             ("a.ogg", "audio/ogg", ["-c:a", "libvorbis"]), ("a.opus", "audio/ogg", []),
                             ("b.oga", "audio/ogg", ["-c:a", "flac"]), ("a.m4a", "audio/x-m4a", []),
                             ("a.aiff", "audio/x-aiff", []), ("a.au", "audio/basic", []),
                             ("a.wma", "video/x-ms-asf", []), ("a.amr", "audio/amr", ["-ar", "8000", "-ac", "1"]),
                             ("a.mp2", "audio/mpeg", ["-c:a", "mp2"]), ("a.caf", None, [])]:
        if mime:
            yield name, mime, ffmpeg(name, *audio, *args)
    yield "s.wav", "audio/x-wav", lambda: sh("sox", "-n", "-r", "8000", os.path.join(d, "s.wav"), "synth", "0.2", "sine", "300")
    yield "s.aiff", "audio/x-aiff", lambda: sh("sox", "-n", "-r", "8000", os.path.join(d, "s.aiff"), "synth", "0.2", "sine", "300")
    yield "s.au", "audio/basic", lambda: sh("sox", "-n", "-r", "8000", os.path.join(d, "s.au"), "synth", "0.2", "sine", "300")
    yield "s.flac", "audio/flac", lambda: sh("sox", "-n", "-r", "8000", os.path.join(d, "s.flac"), "synth", "0.2", "sine", "300")
    yield "s.ogg", "audio/ogg", lambda: sh("sox", "-n", "-r", "8000", os.path.join(d, "s.ogg"), "synth", "0.2", "sine", "300")
    # Video
    for name, mime, args in [("a.mp4", "video/mp4", []), ("a.mov", "video/quicktime", []), ("a.m4v", "video/x-m4v", []),
                             ("a.3gp", "video/3gpp", ["-c:v", "mpeg4", "-an"]), ("a.3g2", "video/3gpp2", ["-c:v", "mpeg4", "-an"]),
                             ("a.mkv", "video/x-matroska", []), ("a.webm", "video/webm", []),
                             ("a.avi", "video/x-msvideo", []), ("a.flv", "video/x-flv", []),
                             ("a.mpg", "video/mpeg", ["-c:v", "mpeg2video"]), ("a.ts", "video/MP2T", []),
                             ("a.wmv", "video/x-ms-asf", []), ("a.asf", "video/x-ms-asf", []),
                             ("a.ogv", "video/ogg", ["-c:v", "libtheora"]), ("a.m2v", "video/mpeg", ["-c:v", "mpeg2video"])]:
        yield name, mime, ffmpeg(name, *video, *args)
    yield "av.mp4", "video/mp4", ffmpeg("av.mp4", *video, *audio)
    yield "av.mkv", "video/x-matroska", ffmpeg("av.mkv", *video, *audio)
    yield "frag.mp4", "video/mp4", ffmpeg("frag.mp4", *video, "-movflags", "frag_keyframe+empty_moov")

    # Archives and streams
    payload = os.path.join(d, "payload")
    def archive(out, *command, cwd=None):
        def make():
            if not os.path.isdir(payload):
                os.makedirs(payload)
                for i in range(5):
                    with open(os.path.join(payload, "f%d.txt" % i), "w") as f:
                        f.write("line %d\n" % i * 50)
            sh(*[a.replace("@", os.path.join(d, out)) for a in command], cwd=cwd or d)
        return make
    yield "a.zip", "application/zip", archive("a.zip", "zip", "-qr", "@", "payload")
    yield "b.zip", "application/zip", archive("b.zip", "7z", "a", "-tzip", "@", "payload")
    yield "a.7z", "application/x-7z-compressed", archive("a.7z", "7z", "a", "@", "payload")
    yield "a.tar", "application/x-tar", archive("a.tar", "tar", "cf", "@", "payload")
    yield "p.tar", "application/x-tar", archive("p.tar", "tar", "--format=posix", "-cf", "@", "payload")
    yield "a.tar.gz", "application/gzip", archive("a.tar.gz", "tar", "czf", "@", "payload")
    yield "a.tar.bz2", "application/x-bzip2", archive("a.tar.bz2", "tar", "cjf", "@", "payload")
    yield "a.tar.xz", "application/x-xz", archive("a.tar.xz", "tar", "cJf", "@", "payload")
    yield "a.tar.zst", "application/zstd", archive("a.tar.zst", "tar", "--zstd", "-cf", "@", "payload")
    yield "a.tar.lz", "application/x-lzip", archive("a.tar.lz", "tar", "--lzip", "-cf", "@", "payload")
    yield "a.tar.lz4", "application/x-lz4", archive("a.tar.lz4", "sh", "-c", "tar cf - payload | lz4 -q > @")
    yield "a.lzma", "application/x-lzma", archive("a.lzma", "sh", "-c", "tar cf - payload | xz --format=lzma > @")
    yield "a.cpio", "application/x-cpio", archive("a.cpio", "sh", "-c", "ls payload/* | cpio -o -H newc > @")
    yield "b.cpio", "application/x-cpio", archive("b.cpio", "sh", "-c", "ls payload/* | cpio -o -H odc > @")
    yield "a.a", "application/x-archive", archive("a.a", "ar", "rc", "@", "payload/f0.txt", "payload/f1.txt")
    yield "a.cab", "application/vnd.ms-cab-compressed", archive("a.cab", "gcab", "-c", "@", "payload/f0.txt")
    yield "a.rar", "application/x-rar", archive("a.rar", "7z", "a", "-trar", "@", "payload")  # 7z cannot write rar
    yield "a.iso", "application/x-iso9660-image", archive("a.iso", "genisoimage", "-quiet", "-o", "@", "payload")
    yield "a.squashfs", "application/x-squashfs", archive("a.squashfs", "mksquashfs", "payload", "@", "-quiet", "-noappend")
    for fmt, mime in [("qcow2", "application/x-qemu-disk"), ("vmdk", "application/x-vmdk-disk"),
                      ("vpc", "application/x-virtualbox-vhd"), ("vhdx", "application/x-vhdx")]:
        yield "disk." + fmt, mime, archive("disk." + fmt, "qemu-img", "create", "-q", "-f", fmt, "@", "16M")
    yield "fixed.vhd", "application/x-virtualbox-vhd", archive("fixed.vhd", "qemu-img", "create", "-q", "-f", "vpc", "-o", "subformat=fixed", "@", "1M")
    def deb():
        root = os.path.join(d, "debroot")
        os.makedirs(os.path.join(root, "DEBIAN"), exist_ok=True)
        with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
            f.write("Package: demo\nVersion: 1.0\nArchitecture: all\nMaintainer: a <a@b>\nDescription: demo\n")
        sh("dpkg-deb", "-b", root, os.path.join(d, "a.deb"))
    yield "a.deb", "application/vnd.debian.binary-package", deb

    # Documents
    def docx():
        import docx as python_docx
        document = python_docx.Document()
        document.add_paragraph("Hello")
        document.save(os.path.join(d, "a.docx"))
    yield "a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", docx
    def xlsx():
        import openpyxl
        book = openpyxl.Workbook()
        book.active["A1"] = 1
        book.save(os.path.join(d, "a.xlsx"))
    yield "a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", xlsx
    def zipped(out, entries, stored_first=None):
        def make():
            import zipfile
            with zipfile.ZipFile(os.path.join(d, out), "w", zipfile.ZIP_DEFLATED) as z:
                if stored_first:
                    z.writestr(zipfile.ZipInfo(stored_first[0]), stored_first[1], compress_type=zipfile.ZIP_STORED)
                for name, data in entries:
                    z.writestr(name, data)
        return make
    yield "a.epub", "application/epub+zip", zipped("a.epub", [("META-INF/container.xml", "<x/>"), ("a.xhtml", "<p/>")], ("mimetype", "application/epub+zip"))
    yield "a.odt", "application/vnd.oasis.opendocument.text", zipped("a.odt", [("content.xml", "<x/>"), ("META-INF/manifest.xml", "<x/>")], ("mimetype", "application/vnd.oasis.opendocument.text"))
    yield "a.ods", "application/vnd.oasis.opendocument.spreadsheet", zipped("a.ods", [("content.xml", "<x/>")], ("mimetype", "application/vnd.oasis.opendocument.spreadsheet"))
    def jar():
        src = os.path.join(d, "A.java")
        with open(src, "w") as f:
            f.write("public class A {}\n")
        sh("javac", src)
        sh("jar", "cf", os.path.join(d, "a.jar"), "-C", d, "A.class")
    if shutil.which("javac"):
        yield "a.jar", "application/java-archive", jar
        yield "A.class", "application/x-java-applet", lambda: None
    def pdf():
        sh("convert", "-size", "32x24", "xc:white", os.path.join(d, "a.pdf"))
    yield "a.pdf", "application/pdf", pdf
    yield "a.ps", "application/postscript", convert("a.ps")
    yield "a.eps", "application/postscript", convert("a.eps")
    def msi():
        sh("sh", "-c", "cd %s && msibuild a.msi -s 'demo' 'a' 'b' '{11111111-2222-3333-4444-555555555555}'" % d)
    yield "a.msi", "application/x-msi", msi
    def xls():
        import xlwt
        book = xlwt.Workbook()
        book.add_sheet("a").write(0, 0, 1)
        book.save(os.path.join(d, "a.xls"))
    try:
        import xlwt  # noqa: F401
        yield "a.xls", "application/vnd.ms-excel", xls
    except ImportError:
        pass

    # Programs
    c = os.path.join(d, "main.c")
    def program(out, *args, compiler="gcc"):
        def make():
            with open(c, "w") as f:
                f.write("int f(void){return 1;}\n#ifndef LIB\nint main(void){return f();}\n#endif\n")
            sh(compiler, *args, "-o", os.path.join(d, out), c)
        return make
    yield "a.o", "application/x-object", program("a.o", "-c")
    yield "pie", "application/x-pie-executable", program("pie", "-pie", "-fPIE")
    yield "nopie", "application/x-executable", program("nopie", "-no-pie")
    yield "static", "application/x-executable", program("static", "-static")
    yield "lib.so", "application/x-sharedlib", program("lib.so", "-shared", "-fPIC", "-DLIB")
    if shutil.which("x86_64-w64-mingw32-gcc"):
        yield "a.exe", "application/vnd.microsoft.portable-executable", program("a.exe", compiler="x86_64-w64-mingw32-gcc")
        yield "a.dll", "application/vnd.microsoft.portable-executable", program("a.dll", "-shared", "-DLIB", compiler="x86_64-w64-mingw32-gcc")
    if shutil.which("i686-w64-mingw32-gcc"):
        yield "a32.exe", "application/vnd.microsoft.portable-executable", program("a32.exe", compiler="i686-w64-mingw32-gcc")
    def pyc():
        with open(os.path.join(d, "m.py"), "w") as f:
            f.write("x = 1\n")
        sh(sys.executable, "-m", "py_compile", os.path.join(d, "m.py"))
        for name in os.listdir(os.path.join(d, "__pycache__")):
            shutil.copy(os.path.join(d, "__pycache__", name), os.path.join(d, "m.pyc"))
    yield "m.pyc", "application/x-bytecode.python", pyc
    def script(out, text):
        def make():
            with open(os.path.join(d, out), "w") as f:
                f.write(text)
        return make
    yield "s.sh", "text/x-shellscript", script("s.sh", "#!/bin/sh\necho hi\n")
    yield "s.py", "text/x-script.python", script("s.py", "#!/usr/bin/env python3\nprint(1)\n")
    yield "s.pl", "text/x-perl", script("s.pl", "#!/usr/bin/perl\nprint 1;\n")

    # Fonts, data
    for font, mime in [("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "font/sfnt")]:
        if os.path.exists(font):
            yield "font.ttf", mime, lambda font=font: shutil.copy(font, os.path.join(d, "font.ttf"))
    def sqlite():
        import sqlite3
        db = sqlite3.connect(os.path.join(d, "a.sqlite"))
        db.execute("create table t(x)")
        db.commit()
        db.close()
    yield "a.sqlite", "application/vnd.sqlite3", sqlite
    def mo():
        with open(os.path.join(d, "a.po"), "w") as f:
            f.write('msgid "a"\nmsgstr "b"\n')
        sh("msgfmt", "-o", os.path.join(d, "a.mo"), os.path.join(d, "a.po"))
    yield "a.mo", "application/x-gettext-translation", mo
    def terminfo():
        sh("sh", "-c", "infocmp xterm > %s/xterm.src && TERMINFO=%s/ti tic %s/xterm.src && cp %s/ti/x/xterm %s/xterm.ti" % ((d,) * 5))
    yield "xterm.ti", "application/x-terminfo", terminfo
    def pem():
        sh("openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-subj", "/CN=a", "-days", "1",
           "-keyout", os.path.join(d, "key.pem"), "-out", os.path.join(d, "cert.pem"))
        sh("openssl", "x509", "-in", os.path.join(d, "cert.pem"), "-outform", "DER", "-out", os.path.join(d, "cert.der"))
    yield "cert.pem", "text/plain", pem
    yield "cert.der", "application/x-x509-ca-cert", lambda: None
    def gpg():
        home = os.path.join(d, "gnupg")
        os.makedirs(home, mode=0o700, exist_ok=True)
        sh("gpg", "--homedir", home, "--batch", "--passphrase", "", "--quick-gen-key", "a@b.c", "rsa1024", "sign", "1d")
        sh("sh", "-c", "gpg --homedir %s --export a@b.c > %s/key.gpg && gpg --homedir %s --armor --export a@b.c > %s/key.asc" % (home, d, home, d))
    yield "key.gpg", "application/pgp-keys", gpg
    yield "key.asc", "application/pgp-keys", lambda: None
    def pcap():
        sh(sys.executable, "-c", "import struct,sys; open(sys.argv[1],'wb').write(struct.pack('<IHHiIII',0xa1b2c3d4,2,4,0,0,65535,1))", os.path.join(d, "a.pcap"))
    yield "a.pcap", "application/vnd.tcpdump.pcap", pcap
    yield "a.html", "text/html", script("a.html", "<!DOCTYPE html>\n<html><body>hi</body></html>\n")
    yield "a.xml", "text/xml", script("a.xml", "<?xml version=\"1.0\"?>\n<a/>\n")
    yield "a.rtf", "text/rtf", script("a.rtf", "{\\rtf1\\ansi hello}\n")


def truth(cli, keep):
    d = keep or tempfile.mkdtemp(prefix="sigrove-truth-")
    os.makedirs(d, exist_ok=True)
    expected, skipped = {}, []
    for name, mime, make in make_corpus(d):
        try:
            make()
        except Exception as e:  # a tool that is missing or fails: its file is left out
            skipped.append("%s (%s)" % (name, str(e).splitlines()[0][:80]))
            continue
        path = os.path.join(d, name)
        if os.path.isfile(path):
            expected[path] = mime
        else:
            skipped.append(name + " (not made)")
    ours = sigrove(cli, sorted(expected))
    theirs = file_mime(sorted(expected))
    agree = sum(1 for p, m in expected.items() if ours.get(p, ("",))[0] == m)
    file_agree = sum(1 for p, m in expected.items() if theirs[p][0] == m)
    print("truth corpus: %d files, sigrove-cli agrees on %d (%.1f%%), file on %d (%.1f%%)" %
          (len(expected), agree, 100.0 * agree / len(expected), file_agree, 100.0 * file_agree / len(expected)))
    for path in sorted(expected):
        mine = ours.get(path, ("(none)", "", None))
        if mine[0] != expected[path] or theirs[path][0] != expected[path]:
            print("  %-14s truth %-40s sigrove %-40s file %s" % (os.path.basename(path), expected[path],
                                                               mine[0] + " (" + mine[1] + ")", theirs[path][0]))
    if skipped:
        print("skipped: " + ", ".join(skipped))
    if not keep:
        shutil.rmtree(d, ignore_errors=True)


def system(cli, root, per_kind, seed, sample):
    paths = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                paths.append(path)
    paths.sort()
    if sample and len(paths) > sample:
        paths = random.Random(seed).sample(paths, sample)
    theirs = file_mime(paths)
    kinds = collections.defaultdict(list)
    for path, (mime, charset) in theirs.items():
        if charset == "binary" and not mime.startswith("inode/"):
            kinds[mime].append(path)
    chosen = []
    rng = random.Random(seed)
    for mime, members in kinds.items():
        rng.shuffle(members)
        chosen += members[:per_kind]
    ours = sigrove(cli, chosen)
    agree = [p for p in chosen if ours.get(p, ("",))[0] == theirs[p][0]]
    print("system (%s): %d binary files of %d kinds (at most %d of a kind); sigrove-cli agrees with file on %d (%.1f%%)"
          % (root, len(chosen), len(kinds), per_kind, len(agree), 100.0 * len(agree) / max(1, len(chosen))))
    pairs = collections.Counter()
    examples = {}
    for p in chosen:
        mine = ours.get(p, ("(none)", "", None))
        if mine[0] != theirs[p][0]:
            key = (theirs[p][0], mine[0])
            pairs[key] += 1
            examples.setdefault(key, p)
    for (file_says, we_say), count in pairs.most_common():
        print("  %5d  file %-45s sigrove %-40s e.g. %s" % (count, file_says, we_say, examples[(file_says, we_say)]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("mode", choices=["truth", "system"])
    parser.add_argument("--keep")
    parser.add_argument("--root", default="/usr")
    parser.add_argument("--per-kind", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sample", type=int, default=0, help="ask file about this many files of the tree at most")
    args = parser.parse_args()
    if args.mode == "truth":
        truth(args.cli, args.keep)
    else:
        system(args.cli, args.root, args.per_kind, args.seed, args.sample)


if __name__ == "__main__":
    main()
