"""A minimal PDF writer for the benchmarks' generated inputs: numbered objects, a page tree and
a classic cross-reference table. Python 3 standard library only."""


class MiniPdf:
    def __init__(self):
        self.objs = []

    def add(self, body):
        """Appends an object (bytes, or None to fill in later); returns its number."""
        self.objs.append(body)
        return len(self.objs)

    def finish(self, catalog, pages, kids):
        """Fills in the catalog and the page tree reserved earlier."""
        self.objs[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages
        self.objs[pages - 1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
            len(kids), b" ".join(b"%d 0 R" % k for k in kids))

    def save(self, path, root=1):
        out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objs):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objs) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objs) + 1, root, xref)
        with open(path, "wb") as f:
            f.write(out)
