// What the running window can send: the commands of its ribbon (with the menus), its backstage
// and its key table, for tests that walk every command.
#pragma once

#include <QStringList>

class TfvMainForm;

QStringList FvCommandsTheWindowCanSend(TfvMainForm& AForm);
