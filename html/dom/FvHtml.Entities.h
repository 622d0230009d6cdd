#pragma once
// The one decoder of HTML character references: the standard's full table of named references
// and its rules for numeric ones. Pure functions, safe on any thread.

#include <QString>
#include <QStringView>

struct THtmlCharRef {
  // Code units of the source the reference takes (0: not a reference, "&" stays as written).
  qsizetype Consumed = 0;
  // What it stands for (one or two code points, UTF-16).
  char16_t Units[4] = {0, 0, 0, 0};
  int Count = 0;
};

// Reads the reference starting at AText[AAmp] (which is "&"). AInAttribute applies the
// standard's rule for attribute values: a legacy name without ";" followed by "=" or an
// alphanumeric stays as written.
THtmlCharRef HtmlReadCharRef(QStringView AText, qsizetype AAmp, bool AInAttribute);

// Decodes every character reference of AText as the standard decodes them in text
// (AInAttribute false) or in an attribute value.
QString HtmlDecodeCharRefs(QStringView AText, bool AInAttribute = false);

// The table look-up: the code points of the named reference ANAME (with or without ";", as
// listed), false when there is no such name.
bool HtmlLookupNamedRef(QStringView AName, char32_t& AFirst, char32_t& ASecond);
