"""What the language-pack tools share: the 45 languages the library ships and the
placeholders of format strings. Python 3 standard library only."""

import re

# Code, English name, native name, fallback; the order is the entry index's order.
LANGUAGES = [
    ("be", "Belarusian", "Беларуская", "en"),
    ("bg", "Bulgarian", "Български", "en"),
    ("br", "Breton", "Brezhoneg", "fr"),
    ("bs", "Bosnian", "Bosanski", "en"),
    ("ca", "Catalan", "Català", "es"),
    ("cnr", "Montenegrin", "Crnogorski (lateinische Schrift)", "en"),
    ("cs", "Czech", "Čeština", "en"),
    ("cy", "Welsh", "Cymraeg", "en"),
    ("da", "Danish", "Dansk", "en"),
    ("de", "German", "Deutsch", ""),
    ("el", "Greek", "Ελληνικά", "en"),
    ("en", "English", "English", ""),
    ("es", "Spanish", "Español", "en"),
    ("et", "Estonian", "Eesti", "en"),
    ("eu", "Basque", "Euskara", "es"),
    ("fi", "Finnish", "Suomi", "en"),
    ("fo", "Faroese", "Føroyskt", "da"),
    ("fr", "French", "Français", "en"),
    ("fy", "West Frisian", "Frysk", "nl"),
    ("ga", "Irish", "Gaeilge", "en"),
    ("gd", "Scottish Gaelic", "Gàidhlig", "en"),
    ("gl", "Galician", "Galego", "es"),
    ("hr", "Croatian", "Hrvatski", "en"),
    ("hu", "Hungarian", "Magyar", "en"),
    ("is", "Icelandic", "Íslenska", "en"),
    ("it", "Italian", "Italiano", "en"),
    ("lb", "Luxembourgish", "Lëtzebuergesch", "de"),
    ("lt", "Lithuanian", "Lietuvių", "en"),
    ("lv", "Latvian", "Latviešu", "en"),
    ("mk", "Macedonian", "Македонски", "en"),
    ("mt", "Maltese", "Malti", "en"),
    ("nb", "Norwegian Bokmål", "Norsk bokmål", "en"),
    ("nl", "Dutch", "Nederlands", "en"),
    ("pl", "Polish", "Polski", "en"),
    ("pt", "Portuguese", "Português", "en"),
    ("rm", "Romansh", "Rumantsch", "de"),
    ("ro", "Romanian", "Română", "en"),
    ("ru", "Russian", "Русский", "en"),
    ("sk", "Slovak", "Slovenčina", "en"),
    ("sl", "Slovenian", "Slovenščina", "en"),
    ("sq", "Albanian", "Shqip", "en"),
    ("sr", "Serbian", "Српски", "en"),
    ("sv", "Swedish", "Svenska", "en"),
    ("tr", "Turkish", "Türkçe", "en"),
    ("uk", "Ukrainian", "Українська", "en"),
]

LANGUAGE_BY_CODE = {row[0]: row for row in LANGUAGES}

# The directives of the program's format routine: %[index:][-][width][.precision]type, and
# "%%" for a percent sign.
_DIRECTIVE = re.compile(r"%(?:%|(?:\d+:|\*:)?-?(?:\d+|\*)?(?:\.(?:\d+|\*))?[duxXsfegnpDUSFEGNP])")


def placeholders(text):
    """The format directives of a text in order, "%%" left out."""
    return [m.group(0) for m in _DIRECTIVE.finditer(text) if m.group(0) != "%%"]


def pack_header(code):
    """The members of a language pack before "messages", in their order."""
    _, name, native, fallback = LANGUAGE_BY_CODE[code]
    return {"schema": 1, "locale": code, "name": name, "nativeName": native,
            "fallback": fallback, "direction": "ltr"}
