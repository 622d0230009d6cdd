"""Writes PostScript for N A4 text pages: a running header, a heading, paragraphs of a fixed
random vocabulary, a short bulleted list and a page number. Usage: text-pages.py N out.ps"""
import random
import sys
import textwrap

random.seed(76)
pages, out = int(sys.argv[1]), sys.argv[2]
words = ("invoice amount delivery customer payment account total period service product quantity "
         "price discount tax net gross reference order date address contract terms notice").split()
with open(out, "w") as ps:
    ps.write("%!PS\n/F { findfont exch scalefont setfont } def\n")
    for page in range(pages):
        ps.write("9 /Helvetica F 50 810 moveto (Quarterly report) show\n")
        ps.write("16 /Helvetica-Bold F 50 770 moveto (Section %d) show\n" % (page + 1))
        y = 740
        ps.write("10 /Helvetica F\n")
        for para in range(4):
            text = " ".join(random.choice(words) for _ in range(random.randint(50, 90))).capitalize() + "."
            for line in textwrap.wrap(text, 95):
                ps.write("50 %d moveto (%s) show\n" % (y, line))
                y -= 12
            y -= 8
            if para == 1:
                for item in range(3):
                    ps.write("60 %d moveto (-) show 72 %d moveto (%s) show\n"
                             % (y, y, " ".join(random.choice(words) for _ in range(6))))
                    y -= 12
                y -= 8
        ps.write("9 /Helvetica F 290 30 moveto (%d) show\nshowpage\n" % (page + 1))
