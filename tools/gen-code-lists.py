#!/usr/bin/env python3
"""Generates einvoice/xml/ombEInvoice.CodeListTable.inc: the 17 code lists of the validator.

Usage: tools/gen-code-lists.py [CORPUS_DIR] > einvoice/xml/ombEInvoice.CodeListTable.inc

Sources:
- the unit codes (UN/ECE Recommendation 20 with the X-prefixed Recommendation 21 codes) are
  taken from rule BR-CL-23 of the CEN EN 16931 UBL code-list Schematron,
  CORPUS_DIR/en16931-cen/ubl/schematron/codelist/EN16931-UBL-codes.sch (default CORPUS_DIR
  ../shared/corpus beside the repository; the CEN project's licence is in that folder);
- the country codes are the rows of einvoice/model/ombEInvoice.CountryTable.inc (Debian
  iso-codes) plus 1A (Kosovo) and XI (Northern Ireland);
- the other lists are the published code sets EN 16931 admits, written below as ranges.
A range X-Y stands for every code of the same length and kind from X to Y (digits 0-9,
letters A-Z per position). Each list is written sorted in character order. Python 3 only.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def expand(spec):
    """Codes of a blank-separated list whose items may be ranges 'X-Y'."""
    out = []
    for item in spec.split():
        if "-" in item and re.fullmatch(r"[0-9A-Z]+-[0-9A-Z]+", item):
            lo, hi = item.split("-")
            assert len(lo) == len(hi), item
            cur = list(lo)
            while True:
                out.append("".join(cur))
                if "".join(cur) == hi:
                    break
                i = len(cur) - 1
                while True:
                    alphabet = "0123456789" if cur[i].isdigit() else "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                    k = alphabet.index(cur[i])
                    if k + 1 < len(alphabet):
                        cur[i] = alphabet[k + 1]
                        break
                    cur[i] = alphabet[0]
                    i -= 1
                    assert i >= 0, item
        else:
            out.append(item)
    return out


def numbers(lo, hi, width=0):
    return [str(n).zfill(width) for n in range(lo, hi + 1)]


def unit_codes(corpus):
    path = os.path.join(corpus, "en16931-cen/ubl/schematron/codelist/EN16931-UBL-codes.sch")
    text = open(path, encoding="utf-8").read()
    at = text.index('id="BR-CL-23"')
    start = text.rfind("<assert", 0, at)
    m = re.search(r"contains\(' ([^']*) ',", text[start:at])
    return m.group(1).split()


def countries():
    path = os.path.join(ROOT, "einvoice/model/ombEInvoice.CountryTable.inc")
    codes = re.findall(r'^FV_EI_COUNTRY\(u"([A-Z]{2})"', open(path, encoding="utf-8").read(), re.M)
    return codes + ["1A", "XI"]


def vatex():
    eu = ["VATEX-EU-132"] + ["VATEX-EU-132-1" + c for c in "ABCDEFGHIJKLMNOPQ"]
    eu += ["VATEX-EU-135-1", "VATEX-EU-143"] + ["VATEX-EU-143-1" + c for c in "ABCDEF"]
    eu += ["VATEX-EU-143-1FA"] + ["VATEX-EU-143-1" + c for c in "GHIJKL"]
    eu += ["VATEX-EU-144", "VATEX-EU-146-1E", "VATEX-EU-148"] + ["VATEX-EU-148-" + c for c in "ABCDEFG"]
    eu += ["VATEX-EU-151", "VATEX-EU-151-1A", "VATEX-EU-151-1AA"] + ["VATEX-EU-151-1" + c for c in "BCDE"]
    eu += ["VATEX-EU-153", "VATEX-EU-159", "VATEX-EU-309", "VATEX-EU-79-C", "VATEX-EU-AE", "VATEX-EU-D",
           "VATEX-EU-F", "VATEX-EU-G", "VATEX-EU-I", "VATEX-EU-IC", "VATEX-EU-J", "VATEX-EU-O"]
    fr = ["VATEX-FR-298SEXDECIESA", "VATEX-FR-AE"] + ["VATEX-FR-CGI261-%d" % n for n in (1, 2, 3, 4, 5, 7, 8)]
    fr += ["VATEX-FR-CGI261A", "VATEX-FR-CGI261B"] + ["VATEX-FR-CGI261C-%d" % n for n in (1, 2, 3)]
    fr += ["VATEX-FR-CGI261D-1", "VATEX-FR-CGI261D-1BIS"] + ["VATEX-FR-CGI261D-%d" % n for n in (2, 3, 4)]
    fr += ["VATEX-FR-CGI261E-1", "VATEX-FR-CGI261E-2", "VATEX-FR-CGI275", "VATEX-FR-CGI277A", "VATEX-FR-CGI295",
           "VATEX-FR-CNWVAT", "VATEX-FR-FRANCHISE"]
    return eu + fr


def lists(corpus):
    return [
        ("InvoiceType", expand("71 80 81 82 83 84 102 130 202 203 204 211 218 219 261 262 295 296 308 325 326 331 "
                               "380 381 382 383 384 385 386 387 388 389 390 393 394 395 396 420 456 457 458 471 472 "
                               "473 500 501 502 503 527 532 553 575 623 633 751 780 817 870 875 876 877 935"), 62),
        ("Currency", expand("AED AFN ALL AMD AOA ARS AUD AWG AZN BAM BBD BDT BHD BIF BMD BND BOB BOV BRL BSD BTN "
                            "BWP BYN BZD CAD CDF CHE CHF CHW CLF CLP CNH CNY COP COU CRC CUP CVE CZK DJF DKK DOP DZD "
                            "EGP ERN ETB EUR FJD FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL HTG HUF IDR ILS INR IQD "
                            "IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL "
                            "MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MXV MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN "
                            "PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG SEK SGD SHP SLE SOS SRD SSP STD "
                            "SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN UYI UYU UYW UZS VED VES "
                            "VND VUV WST XAF XAG XAU XBA XBB XBC XBD XCD XCG XDR XOF XPD XPF XPT XSU XTS XUA XXX YER "
                            "ZAR ZMW ZWG"), 178),
        ("VatDate2005", expand("3 35 432"), 3),
        ("IdScheme", expand("AC AE AF AP AU AV BA BC-BE BH BM-BO BR BT BW CD CG CH CK CM CN CP CR-CW CZ-DB DI DL DM "
                            "DQ DR EA EB ED EE EI EN EQ ER ET EX FC FF FI FN FO FS FT FV FX GA GC GD GN HS IA IB II "
                            "IL IP IS IT IV JB JE LA-LC LI LO LS MA MB MF-MH MR MS NA NF OH OI ON OP OR PB-PF PI PK "
                            "PL PP-PS PW PY RA RC RE RF RR RT SA SB SD-SF SH SI SM SN SP SQ SS SW SZ TB TE TF TI TL "
                            "TN TP UC UN UO VA VC VM VN VP VR-VT VV WE WM WN WR WS WY XA XC XP "
                            "AAA-ACL ACN-ACR ACT-ADG ADI-ADQ ADT-AHV AHX-ANY AOA AOD-AXS AXU BTP CAS-CBB CEC CED CFE "
                            "CFF CFO CKN CMR CNO COF CRN CST DAN EEP ERN FLW GDN HWB ICA ICE ICO INB INN INO LAN LAR "
                            "LRC MRN MSS MWB POR RCN REN SEA SRN STA TCR TIN UAR UCN URI VGR VON VOR ZZZ"), 818),
        ("NoteSubject", expand("AAA-AAG AAI-ABX ABZ-AJB ALC-ALQ ARR ARS AUT-AVF BAG-BAS BLC-BME CCI CEX CHG CIP CLP "
                               "CLR COI CUR CUS DAR DCL DEL DIN DOC DUT EUR FBC GBL GEN GS7 HAN HAZ ICN IIN IMI IND "
                               "INS INV IRP ITR ITS LAN LIN LOI MCO MDH MKS ORI OSI PAC PAI PAY PKG PKT PMD PMT PRD "
                               "PRF PRI PUR QIN QQD QUT RAH REG RET REV RQR SAF SIC SIN SLR SPA SPG SPH SPP SPT SRN "
                               "SSR SUR TCA TDT TRA TRR TXD WHI ZZZ"), 383),
        ("Icd", numbers(2, 91, 4) + numbers(93, 102, 4) + numbers(104, 180, 4) + numbers(183, 248, 4) + ["SEPA"], 244),
        ("ItemClass", expand("AA-BZ CC CG CL CR CV DR DW EC EF EN FS GB GN GS HS IB IN IS IT IZ MA MF MN MP NB ON PD "
                             "PL PO PV QS RC RN RU RY SA SG SK SN SS ST TG UA UP VN VP VS VX EMD GMN PPI SRS-SUM "
                             "TSN-TSU ZZZ"), 185),
        ("Country", countries(), 251),
        ("PaymentMeans", numbers(1, 70) + numbers(74, 78) + numbers(91, 98) + ["ZZZ"], 84),
        ("VatCategory", expand("AE B E G K L M O S Z"), 10),
        ("AllowanceReason", expand("41 42 60 62 63 64 65 66 67 68 70 71 88 95 100 102 103 104 105"), 19),
        ("ChargeReason", expand("AA AJ AU CA CD CG CS CT DL EG EP ER FC FH FI HD HH ID IF IR IS KO L1 LA LF MI ML OA "
                                "PA PC PL RE RF RH RV SA SG SH SM SU TT TV V1 V2 WH YY AAA AAC-AAF AAH AAI AAS AAT "
                                "AAV AAY-ABD ABF ABK ABL ABN ABR-ABU ACF-ACM ACS ADC ADE ADJ-ADR ADT ADW ADY-AED AEF "
                                "AEH-AEP AES-AEZ CAB CAD-CAF CAI-CAZ DAB-DAD DAF-DAQ FAA-FAC GAA HAA IAA IAB LAA LAB "
                                "MAE NAA PAA PRV RAB-RAD RAF SAA SAD SAE SAI TAB TAC XAA ZZZ"), 178),
        ("Vatex", vatex(), 88),
        ("Unit", unit_codes(corpus), 2162),
        ("Mime", ["application/pdf", "application/vnd.oasis.opendocument.spreadsheet",
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "image/jpeg", "image/png",
                  "text/csv"], 6),
        ("Eas", expand("0002 0007 0009 0037 0060 0088 0096 0097 0106 0130 0135 0142 0147 0151 0154 0158 0170 0177 "
                       "0183 0184 0188 0190 0191 0192 0193 0194 0195 0196 0198 0199 0200 0201 0202 0203 0204 0205 "
                       "0208 0209 0210 0211 0212 0213 0215 0216 0217 0218 0219 0220 0221 0225 0230 0235 0240 0242 "
                       "0244 0245 0246 0248 9910 9913 9914 9915 9918 9919 9920") + numbers(9922, 9953)
         + ["9957", "9959", "AN", "AQ", "AS", "AU", "EM"], 104),
        ("VatDate2475", expand("5 29 72"), 3),
    ]


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "corpus")
    print("// Generated by tools/gen-code-lists.py; do not edit by hand.")
    print("// Unit codes: rule BR-CL-23 of the CEN EN 16931 UBL code-list Schematron")
    print("// (en16931-cen/ubl/schematron/codelist/EN16931-UBL-codes.sch, CEN/TC 434 validation artefacts,")
    print("// licence in that folder); countries: ombEInvoice.CountryTable.inc (Debian iso-codes) with 1A")
    print("// and XI; the other lists: the code sets EN 16931 admits.")
    print("// One row per list in enumeration order: name, code count, blank-separated codes.")
    for name, codes, expected in lists(corpus):
        assert len(codes) == len(set(codes)), name
        assert len(codes) == expected, (name, len(codes), expected)
        codes = sorted(codes)
        print("FV_EI_CODE_LIST(%s, %d," % (name, len(codes)))
        line = '    u" '
        for c in codes:
            if len(line) + len(c) + 1 > 110:
                print(line + '"')
                line = '    u"'
            line += c + " "
        print(line + '")')


if __name__ == "__main__":
    main()
