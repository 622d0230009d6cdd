#pragma once
// fvhtml form FILE [--set SELECTOR=VALUE ...] [--check SELECTOR ...] [--submit N [--submitter SELECTOR]]

#include <QStringList>

int FvHtmlFormCommand(const QStringList& AArgs);
