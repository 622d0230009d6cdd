// The official rule sets under Saxon-HE, for the tests that take them as the oracle.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Saxon-HE's jar and the ISO Schematron skeleton (for the Peppol rules, shipped as Schematron only).
extern const QString kEiTestSaxonJar;
extern const QString kEiTestSchematronSkeleton;

// The Peppol BIS 3 rules of one syntax, compiled once per build tree with the ISO skeleton; empty
// when they do not compile.
QString EiTestPeppolXslt(bool ACii);

// One Saxon run of a compiled rule set over named documents: per name, the failed asserts as
// "id" (flag fatal or error), "id:w" (warning) or "id:i" (information), sorted. False with
// Saxon's message when the run fails.
bool EiTestOfficialFailures(const QString& AXslt, const QString& AWork, const QList<QPair<QString, QByteArray>>& ADocuments,
                            QHash<QString, QStringList>& AFailures, QByteArray& AError);
